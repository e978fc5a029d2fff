/// @file
/// Quillnote's version, kept in this one place: the build reads it from here to set the package
/// version and the SONAME of both libraries (the major number).
///
/// @code
/// #if QUILLNOTE_VERSION_MAJOR >= 1
/// #endif
/// @endcode
///
/// The macros describe the headers being compiled against. A program that must know the
/// version of the libraries it runs with gets the major number from the SONAME it was linked
/// to; within one major version the interface only grows.
#ifndef QUILLNOTE_VERSION_H
#define QUILLNOTE_VERSION_H

/// Major version: changes when the binary interface breaks; it is the libraries' SONAME.
#define QUILLNOTE_VERSION_MAJOR 1
/// Minor version: changes when the interface grows compatibly.
#define QUILLNOTE_VERSION_MINOR 4
/// Patch version: changes for fixes that leave the interface as it is.
#define QUILLNOTE_VERSION_PATCH 0

#endif  // QUILLNOTE_VERSION_H
