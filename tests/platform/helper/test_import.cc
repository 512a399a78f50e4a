// The import of the importer test library, in the importer's own folder.
extern "C" __attribute__((visibility("default"))) int OrvexTestImportMark()
{
    return 1;
}
