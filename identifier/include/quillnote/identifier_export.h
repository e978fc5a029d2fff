// Export macro of the identifier library. Symbols are hidden by default; what carries
// QUILLNOTE_IDENTIFIER_EXPORT is the library's binary interface. CMake defines
// quillnote_identifier_EXPORTS while the library itself is compiled.
#ifndef QUILLNOTE_IDENTIFIER_EXPORT_H
#define QUILLNOTE_IDENTIFIER_EXPORT_H

#if defined(_WIN32)
#if defined(quillnote_identifier_EXPORTS)
#define QUILLNOTE_IDENTIFIER_EXPORT __declspec(dllexport)
#else
#define QUILLNOTE_IDENTIFIER_EXPORT __declspec(dllimport)
#endif
#else
#define QUILLNOTE_IDENTIFIER_EXPORT __attribute__((visibility("default")))
#endif

#endif  // QUILLNOTE_IDENTIFIER_EXPORT_H
