// Quillnote's version, kept in this one place: the build reads it from here to set the package
// version and the SONAME of both libraries.
//
//   #if QUILLNOTE_VERSION_MAJOR >= 1
//   #endif
#ifndef QUILLNOTE_VERSION_H
#define QUILLNOTE_VERSION_H

#define QUILLNOTE_VERSION_MAJOR 1
#define QUILLNOTE_VERSION_MINOR 0
#define QUILLNOTE_VERSION_PATCH 0

#endif  // QUILLNOTE_VERSION_H
