// The source of the targets that only build a shared precompiled header
// (FmLeanBuild.cmake).
