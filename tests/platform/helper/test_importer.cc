// A library that imports OrvexTestImport.so: it answers with the mark of the import it was bound to.
extern "C" int OrvexTestImportMark();

extern "C" __attribute__((visibility("default"))) int OrvexTestImporterMark()
{
    return OrvexTestImportMark();
}
