// CPackIndex: the pack file system's index of entry names, built once when a pack is added, so
// that directory and digest questions never go to the packs. Entry names are split at "\" into
// a tree of directory nodes; a hash map finds each directory by its path (components joined by
// "\", no leading or trailing "\") and another each entry by its full stored name.
//
// A directory's digest is the MD5 of, for each sub-directory in byte order of the names, its name
// and its own digest, then for each file in byte order, its name and the entry's stored MD5. It
// is computed once and kept in the node (a kept digest is one that is not all zero); adding or
// removing an entry forgets the digests of every directory on its path.
//
// Contract:
//  - Entry records stay their packs'; the index only points at them, and an entry must leave the
//    index before its pack deletes the record.
//  - A name entered twice keeps the record entered last.
//  - Not locked: the index is built before the file system is shared and read afterwards.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>

#include "pack_format.h"

class CPackIndex {
 public:
  struct Node {
    uint8_t digest[16] = {};  // all zero while not computed
    std::map<std::string, std::unique_ptr<Node>> directories;  // by component name, byte order
    std::map<std::string, FileInfo*> files;                    // by last component, byte order
  };

  // Enters the entry under its stored name.
  void Add(FileInfo* entry);
  // Takes the entry of that stored name out of its directory and of the file map.
  void Remove(const std::string& name);

  // The record entered under that full name, or null.
  FileInfo* FindFile(const std::string& name) const;
  // The directory of that path, or null ("" is not a directory of the map; see Root).
  Node* FindDirectory(const std::string& path) const;
  // The node of the empty path.
  Node& Root() { return m_root; }
  // Every directory path with its node, in the map's own order.
  const std::unordered_map<std::string, Node*>& Directories() const { return m_directories; }

  // The node's digest into digest (16 bytes), computed and kept when it is not kept yet.
  static void Digest(Node& node, uint8_t* digest);

 private:
  // The directory nodes along the name's path, root first, the last component in leaf.
  Node* Walk(const std::string& name, bool create, std::string& leaf);

  Node m_root;
  std::unordered_map<std::string, Node*> m_directories;
  std::unordered_map<std::string, FileInfo*> m_files;
};
