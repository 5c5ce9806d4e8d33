// The desktop's standard folders and the starting of programs.
//
// Standard folders are asked for by the desktop's folder numbers and map to
// the XDG folders of the user:
//   0x05 documents            XDG_DOCUMENTS_DIR, else ~/Documents
//   0x10 desktop              XDG_DESKTOP_DIR, else ~/Desktop
//   0x27 pictures             XDG_PICTURES_DIR, else ~/Pictures
//   0x28 the user's home      $HOME
//   0x1A application data     $XDG_CONFIG_HOME, else ~/.config
//   0x1C local app data       $XDG_DATA_HOME, else ~/.local/share
//   0x23 common app data      the first of $XDG_DATA_DIRS, else /usr/local/share
//   0x26 program files        /opt
//   0x2B common program files /usr/local/lib
// The XDG user folders are read from user-dirs.dirs in the configuration
// folder as plain text (only "$HOME/..." and absolute values are taken).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

inline constexpr uint32_t kFolderDocuments = 0x05;
inline constexpr uint32_t kFolderDesktop = 0x10;
inline constexpr uint32_t kFolderApplicationData = 0x1A;
inline constexpr uint32_t kFolderLocalApplicationData = 0x1C;
inline constexpr uint32_t kFolderCommonApplicationData = 0x23;
inline constexpr uint32_t kFolderProgramFiles = 0x26;
inline constexpr uint32_t kFolderPictures = 0x27;
inline constexpr uint32_t kFolderProfile = 0x28;
inline constexpr uint32_t kFolderCommonProgramFiles = 0x2B;

// The folder's path without a trailing separator. With `create`, a missing
// folder is made with the folders above it. False (last error 3) for an
// unknown number or a folder that is missing and could not be made.
bool GetSpecialFolder(uint32_t folder, bool create, std::string& path);
// Tests point a folder number at a folder of their own (null: back to the
// host's answer); the machine-wide folders cannot be moved otherwise.
void SetSpecialFolderForTesting(uint32_t folder, const char* path);

// Where the operating system keeps its own files (/usr) and its libraries
// (/usr/lib).
std::string SystemRootFolder();
std::string SystemLibraryFolder();

// Starts a program with each argument passed as one argument, without a
// shell. A program name without a "/" is searched on PATH. Returns the
// process id, or -1 with the last error set.
int StartProgram(const std::string& program, const std::vector<std::string>& arguments);
// Waits for a started program; its exit status, or -1.
int WaitForProgram(int processId);
// Starts a program and leaves it running; it is reaped in the background.
bool LaunchProgram(const std::string& program, const std::vector<std::string>& arguments);
// Opens a document or folder with the program the desktop registers for it
// (xdg-open). A failure to start it is not reported.
void OpenWithRegisteredProgram(const std::string& path);

}  // namespace platform
