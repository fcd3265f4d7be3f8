// AppSyncData: the user's files that travel with the account (settings,
// module data, histories, translations, drills). Each is a data file with a
// small bookkeeping child "sync" and a node-by-node merge of another copy of
// itself.
//
// Bookkeeping child "sync" of the root: "sha1" (the digest of the file's
// markup text at the last commit, 40 lower-case hexadecimal digits), "date"
// (local time of the last commit, YYYY-MM-DD-HH-MM) and "code" (the server's
// code of the committed version: key "@" server part "#" relative path). A
// direct child "local" holds content that never counts as a change.
//
// The synchronisation worker uses, per file: NEEDCOMMIT, then MERGEBEGIN
// with the server's copy and APPLYMERGE, then POSTCOMMIT after the upload.
// Not locked: the worker calls these on its own objects, loaded from disk.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "foundation/appxmlfile.h"


class TSyncFile : public TXmlDataFile {
public:
  // Node names written "[name]", several separated by CR LF; a name belongs
  // to a list when its bracketed form occurs anywhere in it (case-sensitive).
  std::string MergeSetNames;      // merged as a set of lines (mode 123)
  std::string MergeAppendNames;   // local, separator, remote (mode 12)
  std::string MergePrependNames;  // remote, separator, local (mode 21)

  // Merges two leaves: the remote leaf into the local one.
  virtual void MERGECONTENT(TXMLNode* local, TXMLNode* remote);
  // A subclass that merges a leaf itself answers true; here false.
  virtual bool MERGECUSTOM(TXMLNode* local, TXMLNode* remote);
  // The merge mode of a pair: 0, 1, 2, 3, 12, 21 or 123. With both nodes the
  // separator is CR LF and the local "merge" attribute decides, else the
  // lists (set, append, prepend, in this order), else 0. Only a local node:
  // 1; only a remote node: 2; neither: 0. The remote "merge" is never read.
  virtual int32_t MERGETAKEWHAT(TXMLNode* local, TXMLNode* remote, std::string& separator);

  // Merges the other copy into a working copy of this file and keeps the
  // merged markup text (see MERGEDSOURCE); this file's tree changes only by
  // its "~merged" child. Answers whether the merged text is not empty: an
  // empty text marks a failed merge.
  bool MERGEBEGIN(TSyncFile* other);
  // Deletes the children "~original" and "~merged".
  void MERGECANCEL();
  // The merged text of the last MERGEBEGIN; empty when none.
  std::string MERGEDSOURCE();
  // Replaces this file's content with the merged text; a failed or missing
  // merge leaves the content untouched and answers false. Nothing is saved.
  bool APPLYMERGE();
  // MERGEBEGIN and APPLYMERGE in one, for a caller that takes the merge
  // anyway: the same merged content, holding fewer copies of the file at
  // once: this file's tree is given up as soon as its text for the working
  // copy is made, and other is emptied once merged in. A failed merge loads
  // this file again from its file and answers false.
  bool MERGEANDAPPLY(TSyncFile* other);
  // True when the content differs from the last committed content. Leaves
  // a "sync" child (an empty one when there was none) and saves the file.
  bool NEEDCOMMIT();
  // Records a commit under the server code and saves the file.
  void POSTCOMMIT(const std::string& code);

protected:
  // The empty tree that MERGEBEGIN fills from this file's markup text: a
  // plain node here; a file whose nodes merge themselves answers a tree of
  // its own class, so that their merges take part.
  virtual std::unique_ptr<TXMLNode> CREATEWORKINGCOPY();

private:
  void MERGENODES(TXMLNode* local, TXMLNode* remote);
  // Renames "local" and the bookkeeping child (found or made) to their
  // transient names and answers the digest; made: the file had no "sync"
  // child. RESTORENAMES undoes the names; edited: the bookkeeping child
  // was made or written meanwhile, an edit of the file.
  std::string DIGESTBEGIN(TXMLNode*& localNode, TXMLNode*& syncNode, bool& made);
  static void RESTORENAMES(TXMLNode* localNode, TXMLNode* syncNode, bool edited);
};

// Whether a path below the user's folder ("/" separators) names a file that
// is synchronised: a ".sync" file or a drill ("drills/" + type + "/" + name +
// ".cvn3"), and neither a backup (a path holding "backup", so also
// "sync_backup/") nor a file of the folder "local/". The scan sends only
// such files and the update phase writes only such files.
bool SYNCPATHTAKEN(const std::string& relative);

// The full path of a file received from the server: userFolder + the code's
// part after "#". Empty when that part is empty, absolute, holds a backslash,
// a control character or a "." or ".." segment, is not a synchronised file
// (SYNCPATHTAKEN), or when the result lies outside userFolder once symbolic
// links are resolved.
std::string SYNCFILEPATH(const std::string& userFolder, const std::string& code);
