/// @file
/// Export macro of the message library.
///
/// @def QUILLNOTE_EXPORT
/// Marks a class or function of the message library as part of its binary interface. Symbols
/// are hidden by default, so only what carries this macro can be linked against. CMake defines
/// `quillnote_EXPORTS` while the library itself is compiled; users never define it. A static
/// build of the library defines `QUILLNOTE_STATIC` for itself and everything that links it (the
/// CMake targets and the pkg-config file carry it), and the macro is then empty.
#ifndef QUILLNOTE_EXPORT_H
#define QUILLNOTE_EXPORT_H

/// @def QUILLNOTE_INTERNAL
/// Marks a member of an exported class that only the library itself calls: it is left out of
/// the binary interface, so outside code can neither link to it nor come to depend on it.
#if defined(QUILLNOTE_STATIC)
#define QUILLNOTE_EXPORT
#define QUILLNOTE_INTERNAL
#elif defined(_WIN32)
#define QUILLNOTE_INTERNAL
#if defined(quillnote_EXPORTS)
#define QUILLNOTE_EXPORT __declspec(dllexport)
#else
#define QUILLNOTE_EXPORT __declspec(dllimport)
#endif
#else
#define QUILLNOTE_EXPORT __attribute__((visibility("default")))
#define QUILLNOTE_INTERNAL __attribute__((visibility("hidden")))
#endif

#endif  // QUILLNOTE_EXPORT_H
