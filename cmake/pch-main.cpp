// The source of the programs that only build a shared precompiled header
// (FmLeanBuild.cmake); they are linked, never run.
int main()
{
    return 0;
}
