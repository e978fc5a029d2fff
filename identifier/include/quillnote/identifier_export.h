/// @file
/// Export macro of the identifier library.
///
/// @def QUILLNOTE_IDENTIFIER_EXPORT
/// Marks a class or function of the identifier library as part of its binary interface. Symbols
/// are hidden by default, so only what carries this macro can be linked against. CMake defines
/// `quillnote_identifier_EXPORTS` while the library itself is compiled; users never define it. A
/// static build of the library defines `QUILLNOTE_IDENTIFIER_STATIC` for itself and everything that
/// links it (the CMake targets and the pkg-config file carry it), and the macro is then empty.
#ifndef QUILLNOTE_IDENTIFIER_EXPORT_H
#define QUILLNOTE_IDENTIFIER_EXPORT_H

#if defined(QUILLNOTE_IDENTIFIER_STATIC)
#define QUILLNOTE_IDENTIFIER_EXPORT
#elif defined(_WIN32)
#if defined(quillnote_identifier_EXPORTS)
#define QUILLNOTE_IDENTIFIER_EXPORT __declspec(dllexport)
#else
#define QUILLNOTE_IDENTIFIER_EXPORT __declspec(dllimport)
#endif
#else
#define QUILLNOTE_IDENTIFIER_EXPORT __attribute__((visibility("default")))
#endif

#endif  // QUILLNOTE_IDENTIFIER_EXPORT_H
