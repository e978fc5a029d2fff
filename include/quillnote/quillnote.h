/// @file
/// The umbrella header: every public declaration of Quillnote, the message library, and of the
/// identifier library it builds on.
///
/// @code
/// #include <quillnote/quillnote.h>
/// Quillnote message(CommonMessageProperties("target://orders", "order.created"));
/// @endcode
///
/// Link `Quillnote::quillnote` (CMake) or `quillnote` (pkg-config); the identifier library
/// comes with it. Including the header has no effect at run time: neither library has static
/// objects or initialisation of its own.
#ifndef QUILLNOTE_QUILLNOTE_H
#define QUILLNOTE_QUILLNOTE_H

#include <quillnote/helpers.h>
#include <quillnote/message.h>
#include <quillnote/null_message.h>
#include <quillnote/properties.h>
#include <quillnote/serializable.h>
#include <quillnote/uuid.h>
#include <quillnote/version.h>

#endif  // QUILLNOTE_QUILLNOTE_H
