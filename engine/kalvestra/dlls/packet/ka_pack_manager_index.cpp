/*
 * Keeps a directory tree beside two hash maps, so that lookups by full name or path need no walk,
 * while digests are worked out over the tree. Adding and removing both go through one walk, which
 * clears the digests on its way down; a later digest request recomputes the cleared nodes and
 * reuses the kept ones. The maps hold plain pointers: directory nodes belong to the tree, entry
 * records to their packs.
 */
#include "ka_pack_manager_index.h"

#include <algorithm>
#include <cstring>

#include "ka_md5.h"

namespace {

bool IsKept(const uint8_t* digest) {
  return std::any_of(digest, digest + 16, [](uint8_t byte) { return byte != 0; });
}

}  // namespace

// For "a\b\c.txt" the walk passes "a" and "a\b" and returns the node of "a\b" with "c.txt" as
// leaf; a name without a separator stays at the root.
CPackIndex::Node* CPackIndex::Walk(const std::string& name, bool create, std::string& leaf) {
  Node* node = &m_root;
  std::string path;
  size_t start = 0;
  for (size_t separator = name.find('\\'); separator != std::string::npos; separator = name.find('\\', start)) {
    std::string component = name.substr(start, separator - start);
    start = separator + 1;
    // Whatever changes below a directory changes its digest.
    std::memset(node->digest, 0, sizeof node->digest);
    auto child = node->directories.find(component);
    if (child == node->directories.end()) {
      if (!create) return nullptr;
      child = node->directories.emplace(component, std::make_unique<Node>()).first;
    }
    path += (node == &m_root ? "" : "\\") + component;
    if (create) m_directories.emplace(path, child->second.get());
    node = child->second.get();
  }
  std::memset(node->digest, 0, sizeof node->digest);
  leaf = name.substr(start);
  return node;
}

void CPackIndex::Add(FileInfo* entry) {
  std::string leaf;
  Node* node = Walk(entry->Name, true, leaf);
  node->files[leaf] = entry;
  m_files[entry->Name] = entry;
}

void CPackIndex::Remove(const std::string& name) {
  std::string leaf;
  // An emptied directory keeps its node, since m_directories still points at it.
  if (Node* node = Walk(name, false, leaf)) node->files.erase(leaf);
  m_files.erase(name);
}

FileInfo* CPackIndex::FindFile(const std::string& name) const {
  auto found = m_files.find(name);
  return found == m_files.end() ? nullptr : found->second;
}

CPackIndex::Node* CPackIndex::FindDirectory(const std::string& path) const {
  auto found = m_directories.find(path);
  return found == m_directories.end() ? nullptr : found->second;
}

void CPackIndex::Digest(Node& node, uint8_t* digest) {
  // A kept digest can end the descent here, because a change further down would have cleared this
  // node too.
  if (!IsKept(node.digest)) {
    ka_base::KaMD5 md5;
    for (auto& [name, child] : node.directories) {
      uint8_t childDigest[16];
      Digest(*child, childDigest);
      md5.Update(name.data(), name.size());
      md5.Update(childDigest, sizeof childDigest);
    }
    for (auto& [name, entry] : node.files) {
      md5.Update(name.data(), name.size());
      md5.Update(entry->MD5, sizeof entry->MD5);
    }
    md5.Final();
    md5.GetDigest(node.digest);
  }
  std::memcpy(digest, node.digest, sizeof node.digest);
}
