// Export macro of the message library. Symbols are hidden by default; what carries
// QUILLNOTE_EXPORT is the library's binary interface. CMake defines quillnote_EXPORTS while the
// library itself is compiled.
#ifndef QUILLNOTE_EXPORT_H
#define QUILLNOTE_EXPORT_H

#if defined(_WIN32)
#if defined(quillnote_EXPORTS)
#define QUILLNOTE_EXPORT __declspec(dllexport)
#else
#define QUILLNOTE_EXPORT __declspec(dllimport)
#endif
#else
#define QUILLNOTE_EXPORT __attribute__((visibility("default")))
#endif

#endif  // QUILLNOTE_EXPORT_H
