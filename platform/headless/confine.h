#pragma once
// Confinement, for tests that type names at random (the key monkey, the fuzz targets):
// every name that maps outside one host folder (or into it through a symbolic link) fails
// to open with 70, so a run can never create or empty a file elsewhere. It is the double's
// open hook of the model (platform/hooks.h).

// Confines opens to hostFolder; nullptr or "" lifts it. 0, or 76 when the folder does not
// exist.
int fileConfineTo(const char* hostFolder);
