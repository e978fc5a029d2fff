// The umbrella header: every public declaration of Quillnote, the message library, and of the
// identifier library it builds on.
//
//   #include <quillnote/quillnote.h>
//   Quillnote message(CommonMessageProperties("target://orders", "order.created"));
#ifndef QUILLNOTE_QUILLNOTE_H
#define QUILLNOTE_QUILLNOTE_H

#include <quillnote/message.h>
#include <quillnote/null_message.h>
#include <quillnote/properties.h>
#include <quillnote/serializable.h>
#include <quillnote/uuid.h>
#include <quillnote/version.h>

#endif  // QUILLNOTE_QUILLNOTE_H
