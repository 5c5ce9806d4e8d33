/*
 * One stateless default handler, built on first use, serves every caller.
 */
#include "mxjpeg/decoder/content_handler.h"

namespace MXJPEG {

DefaultDecodeContentHandler& DefaultDecodeContentHandler::Shared() {
  static DefaultDecodeContentHandler handler;
  return handler;
}

}  // namespace MXJPEG
