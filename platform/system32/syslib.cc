// A system library of the platform: it exports nothing of its own. Its entries are the platform's, found
// through its dependency on the platform library when a caller binds them with GetProcAddress.
extern "C" int OrvexSystemLibraryMarker()
{
    return 1;
}
