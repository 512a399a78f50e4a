// A library of the importer's import name planted in a folder of the path, with an answer of its own.
extern "C" __attribute__((visibility("default"))) int OrvexTestImportMark()
{
    return 666;
}
