/*
 * Turns the error code that a failed engine start ends with into words for the user. A table pairs
 * each known code with a phrase that has no capital and no full stop, so it can stand inside a
 * longer sentence. EngineStartError builds on that lookup: it makes the phrase a sentence, adds
 * the folder at fault when the code points to one, and wraps the result in the framework's error.
 */
#include "source/app/TWEngineErrors.h"

#include <cctype>
#include <string>

#include "dng/base/dng_exceptions.h"
#include "fk/host/fk_negative_from_info.h"
#include "fk/runtime/fk_engine_not_started.h"
#include "fk/runtime/fk_file_system.h"
#include "fk/runtime/fk_scratch.h"
#include "fk/settings/fk_folder_lists.h"

namespace Project {

namespace {

// The text points at a string literal, so the table can be constexpr and nothing has to be freed.
struct CodeText {
  int32_t code;
  const char* text;
};

// Every code of the DNG layer and of the engine: any of them can come out
// of a step of the engine's start.
constexpr CodeText kEngineErrorTexts[] = {
    {dng_error_program, "the raw engine failed a check of its own"},
    {dng_error_unsupported_pixels, "image data is of an unsupported kind"},
    {dng_error_ignorable, "a problem the raw engine could not ignore"},
    {dng_error_cancelled, "it was cancelled"},
    {dng_error_reserved, "an error the raw engine does not name"},
    {dng_error_memory_full, "there is not enough memory"},
    {dng_error_malformed, "a file it reads is malformed"},
    {dng_error_matrix, "a colour matrix cannot be used"},
    {dng_error_open_failed, "a file cannot be opened"},
    {dng_error_read_failed, "a file cannot be read"},
    {dng_error_write_failed, "a file cannot be written"},
    {dng_error_past_end, "a file ends too soon"},
    {dng_error_damaged, "a file is damaged"},
    {dng_error_dng_over_4gb, "a DNG file would be over 4 GB"},
    {dng_error_tiff_over_4gb, "a TIFF file would be over 4 GB"},
    {dng_error_dng_too_new, "a DNG file is newer than the raw engine reads"},
    {fk_error_access_denied, "access to a file or folder is denied"},
    {fk_error_write_access_denied, "writing a file or folder is denied"},
    {fk_error_file_not_found, "a file it needs is not there"},
    {fk_error_directory_not_found,
     "a folder it keeps its files in is missing or cannot be made"},
    {fk_error_not_a_file, "a file it needs is a folder"},
    {fk_error_not_a_directory, "a folder it needs is not a folder"},
    {fk_error_create_file_failed, "a file cannot be made"},
    {fk_error_create_directory_failed, "a folder cannot be made"},
    {fk_error_delete_file_failed, "a file cannot be deleted"},
    {kErrorImageTooLarge, "an image is too large to hold"},
    {fk_error_no_scratch_system, "there is no scratch file for image tiles"},
    {fk_error_no_adjust_params, "a settings file holds no raw settings"},
    {fk_error_engine_not_started, "the raw engine was used before it started"},
};

// Where the start failed, when a per-user folder is the cause.
std::string UnusableFolder() {
  // An empty result means that no folder was found to blame, and the caller then adds nothing to
  // its message.
  std::string path;
  bool notAFolder = false;
  if (!fk_special_roots::FromEnvironment().FindUnusable(path, notAFolder))
    return "";
  // The empty path has to be caught first, or the sentence below would start with a blank where
  // the folder belongs.
  if (path.empty()) return "the folder is not set";
  return notAFolder ? path + " is not a folder" : path + " cannot be made";
}

}  // namespace

std::string EngineErrorText(int32_t code) {
  for (const CodeText& entry : kEngineErrorTexts)
    if (entry.code == code) return entry.text;
  // A code outside the table still gives a text that is not empty, which EngineStartError relies
  // on when it changes the first character.
  return "the raw engine stopped with error " + std::to_string(code);
}

Ormund::CError EngineStartError(int32_t code) {
  std::string message = EngineErrorText(code);
  // The cast is needed because toupper takes only EOF or values that fit an unsigned char, while a
  // plain char may be negative.
  message[0] = char(std::toupper(static_cast<unsigned char>(message[0])));
  // The folders are looked at again only for this code. The message then reads, for example, "A
  // folder it keeps its files in is missing or cannot be made: X is not a folder."
  if (code == fk_error_directory_not_found)
    if (const std::string where = UnusableFolder(); !where.empty())
      message += ": " + where;
  message += '.';
  return Ormund::CError(Ormund::CString("Tintwell could not start."),
                        Ormund::CString::FromUTF8(message), false, true);
}

}  // namespace Project
