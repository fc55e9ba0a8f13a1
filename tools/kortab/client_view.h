// What a client run by an ordinary user gets, told from the folders and the
// file as that user meets them: root (or an administrator) reads files that
// such a user cannot, and its own search would mislead install and where.
// The search is the library's own; only whether the user may list the coffre
// folder, pass through the folders and read the file is judged here.
#pragma once

#include <cstdint>
#include <string>

namespace kortab_cli {

struct ClientView {
  std::string coffre;          // the coffre folder that the search names; empty when it names none
  bool coffre_exists = false;  // an existing coffre folder that such a user can list ends the search
  bool coffre_listed = false;  // whether such a user can list it
  std::string file;            // the file that such a user's search names; empty when none
  bool file_exists = false;    // whether anything is there by that name
  bool readable = false;       // whether such a user can open it
  uint16_t status = 2;         // the source status of that user's answers (TAB_ERR_FILE_OPEN)
};

ClientView ViewOfClients();

// "dictionary file PATH (status 0)", "built-in dictionary: ... (status 2)".
std::string Describe(uint16_t status, const std::string& file);
std::string Describe(const ClientView& view);

// Whether two views answer from one source: the same status and, for a file,
// the same file (read at the same moment, so with the same content).
bool SameSource(const ClientView& a, const ClientView& b);

// The Windows folder's dictionary file, when one is there and an existing
// coffre folder without a file hides it: clients then get the built-in
// dictionary. Empty otherwise.
std::string HiddenWindowsFile(const ClientView& view);

// The Windows folder's file that the search goes on to when the coffre
// folder cannot be listed; empty when WINDIR is not usable.
std::string WindowsFolderFile();

// When `path` is where the library reads its dictionary (a file in the coffre
// folder, or the file that the search names), why an ordinary user's client
// cannot read it: "the folder F cannot be passed through by every other
// user". Empty when it can, or when `path` is elsewhere.
std::string WhyClientsCannotRead(const std::string& path);

// Says so after a command wrote `path`: a warning line of `account`, and
// in its document under "access".
class Account;
void SayIfClientsCannotRead(const std::string& path, Account* account);

}  // namespace kortab_cli
