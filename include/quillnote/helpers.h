/// @file
/// Everything a component needs beside the classes, in one include: building a reply
/// (<quillnote/reply.h>), checking a whole record with the reason and the validators on receive
/// buffers (<quillnote/validation.h>, with the result and its wording, <quillnote/results.h>),
/// every field by name for a wire (<quillnote/fields.h>), printing records and messages for logs
/// (<quillnote/printing.h>), the null message and placeholders (<quillnote/sentinels.h>), and
/// reading a payload as its own type (quillnote::payloadAs, <quillnote/message.h>). Each header
/// states its own contract.
///
/// @code
/// CommonMessageProperties reply = quillnote::replyTo(request, "stock.level.reply");
/// quillnote::ValidationResult check = quillnote::validate(reply);
/// if (!check.ok()) std::clog << quillnote::describe(check) << '\n';
/// std::clog << *request << '\n';  // one line, every field by name, bytes escaped
/// @endcode
#ifndef QUILLNOTE_HELPERS_H
#define QUILLNOTE_HELPERS_H

#include <quillnote/fields.h>
#include <quillnote/message.h>
#include <quillnote/printing.h>
#include <quillnote/reply.h>
#include <quillnote/results.h>
#include <quillnote/sentinels.h>
#include <quillnote/validation.h>

#endif  // QUILLNOTE_HELPERS_H
