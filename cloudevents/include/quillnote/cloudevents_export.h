/// @file
/// Export macro of the CloudEvents library.
///
/// @def QUILLNOTE_CLOUDEVENTS_EXPORT
/// Marks a class or function of the CloudEvents library as part of its binary interface. Symbols
/// are hidden by default, so only what carries this macro can be linked against. CMake defines
/// `quillnote_cloudevents_EXPORTS` while the library itself is compiled; users never define it. A
/// static build of the library defines `QUILLNOTE_CLOUDEVENTS_STATIC` for itself and everything
/// that links it (the CMake targets and the pkg-config file carry it), and the macro is then empty.
#ifndef QUILLNOTE_CLOUDEVENTS_EXPORT_H
#define QUILLNOTE_CLOUDEVENTS_EXPORT_H

#if defined(QUILLNOTE_CLOUDEVENTS_STATIC)
#define QUILLNOTE_CLOUDEVENTS_EXPORT
#elif defined(_WIN32)
#if defined(quillnote_cloudevents_EXPORTS)
#define QUILLNOTE_CLOUDEVENTS_EXPORT __declspec(dllexport)
#else
#define QUILLNOTE_CLOUDEVENTS_EXPORT __declspec(dllimport)
#endif
#else
#define QUILLNOTE_CLOUDEVENTS_EXPORT __attribute__((visibility("default")))
#endif

#endif  // QUILLNOTE_CLOUDEVENTS_EXPORT_H
