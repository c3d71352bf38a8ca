#include "orvamesh/utils/ssh_keys.h"

#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <fstream>
#include <map>
#include <sstream>

#include "orvamesh/base/exception.h"
#include "orvamesh/base/log.h"
#include "platform/atomic_file.h"

namespace ORVA::MESH::SDK::Utils {
namespace {

using Exception::InvalidArgumentException;
using Exception::RuntimeException;

constexpr const char* kKeyType = "ssh-ed25519";
constexpr const char* kInstalledMarker = "orvamesh-key-installed";

void PutU32(std::string& out, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((value >> shift) & 0xff);
}

void PutString(std::string& out, const void* data, size_t length) {
  PutU32(out, static_cast<uint32_t>(length));
  out.append(static_cast<const char*>(data), length);
}

void PutString(std::string& out, const std::string& text) { PutString(out, text.data(), text.size()); }

std::string Base64(const std::string& bytes) {
  std::string text(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(text.data(), text.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                    bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  text.resize(text.size() - 1);  // the terminator
  return text;
}

// The "openssh-key-v1" container OpenSSH writes for an unencrypted key.
std::string PrivateKeyFile(const std::string& publicBlob, const unsigned char* pk, const unsigned char* sk,
                           const std::string& comment) {
  uint32_t check = randombytes_random();
  std::string inner;
  PutU32(inner, check);
  PutU32(inner, check);
  PutString(inner, kKeyType);
  PutString(inner, pk, crypto_sign_PUBLICKEYBYTES);
  PutString(inner, sk, crypto_sign_SECRETKEYBYTES);
  PutString(inner, comment);
  for (char pad = 1; inner.size() % 8 != 0; ++pad) inner += pad;

  std::string blob("openssh-key-v1", 15);  // with its terminating NUL
  PutString(blob, "none");
  PutString(blob, "none");
  PutString(blob, "");
  PutU32(blob, 1);
  PutString(blob, publicBlob);
  PutString(blob, inner);
  sodium_memzero(inner.data(), inner.size());

  std::string encoded = Base64(blob);
  sodium_memzero(blob.data(), blob.size());
  std::string text = "-----BEGIN OPENSSH PRIVATE KEY-----\n";
  for (size_t at = 0; at < encoded.size(); at += 70) text += encoded.substr(at, 70) + "\n";
  sodium_memzero(encoded.data(), encoded.size());
  return text + "-----END OPENSSH PRIVATE KEY-----\n";
}

bool IsComment(const std::string& comment) {
  return std::all_of(comment.begin(), comment.end(), [](unsigned char c) {
    return std::isalnum(c) || c == '@' || c == '.' || c == '_' || c == '-';
  });
}

// "<type> <base64> [comment]" with nothing a shell or authorized_keys could read as more: the
// line is sent inside single quotes, so it must not hold one.
bool IsPublicKeyLine(const std::string& line) {
  std::istringstream in(line);
  std::string type, data, comment, rest;
  if (!(in >> type >> data)) return false;
  in >> comment;
  if (in >> rest) return false;
  const auto typeChar = [](unsigned char c) { return std::isalnum(c) || c == '-' || c == '@' || c == '.'; };
  const auto dataChar = [](unsigned char c) { return std::isalnum(c) || c == '+' || c == '/' || c == '='; };
  return line.size() < 4096 && std::all_of(type.begin(), type.end(), typeChar) &&
         std::all_of(data.begin(), data.end(), dataChar) && IsComment(comment) &&
         line == type + " " + data + (comment.empty() ? "" : " " + comment);
}

bool PathIsFree(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0) {
    ORVA_LOG_ERR("Key file [%s] exists already (or is a directory or symlink); not replaced", path.c_str());
    return false;
  }
  return true;
}

bool IsNodeName(const std::string& node) {
  return !node.empty() && node.size() < 256 &&
         std::all_of(node.begin(), node.end(), [](unsigned char c) { return c > 0x20 && c < 0x7f; });
}

}  // namespace

int CreateSshKeyPair(const std::string& privatePath, const std::string& comment) {
  const std::string publicPath = privatePath + ".pub";
  if (privatePath.empty() || !IsComment(comment)) {
    ORVA_LOG_ERR("Key pair refused: empty path or a comment with characters other than [A-Za-z0-9@._-]");
    return -1;
  }
  if (!PathIsFree(privatePath) || !PathIsFree(publicPath) || sodium_init() < 0) return -1;
  unsigned char pk[crypto_sign_PUBLICKEYBYTES];
  unsigned char sk[crypto_sign_SECRETKEYBYTES];
  crypto_sign_keypair(pk, sk);
  std::string publicBlob;
  PutString(publicBlob, kKeyType);
  PutString(publicBlob, pk, sizeof pk);
  std::string privateText = PrivateKeyFile(publicBlob, pk, sk, comment);
  sodium_memzero(sk, sizeof sk);
  const std::string publicText = std::string(kKeyType) + " " + Base64(publicBlob) +
                                 (comment.empty() ? "" : " " + comment) + "\n";
  const bool ok = orva::platform::WriteFileAtomically(privatePath, privateText, 0600) == 0 &&
                  orva::platform::WriteFileAtomically(publicPath, publicText, 0644) == 0;
  sodium_memzero(privateText.data(), privateText.size());
  if (!ok) {
    ORVA_LOG_ERR("Fail to write the key pair [%s], errno: [%d]", privatePath.c_str(), errno);
    ::unlink(privatePath.c_str());
    return -1;
  }
  return 0;
}

int ReadSshPublicKey(const std::string& publicPath, std::string& line) {
  struct stat st {};
  std::ifstream file(publicPath);
  std::string read;
  if (::lstat(publicPath.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || !std::getline(file, read) ||
      !IsPublicKeyLine(read)) {
    ORVA_LOG_ERR("Public key file [%s] is missing, not a regular file or not one key line", publicPath.c_str());
    return -1;
  }
  line = read;
  return 0;
}

int InstallSshPublicKey(const SSHWrapper& session, const std::string& publicKeyLine) {
  if (!IsPublicKeyLine(publicKeyLine)) {
    ORVA_LOG_ERR("Refusing to install an ill-formed public key line");
    return -1;
  }
  // Runs as the logged-in user, so the files get that user as owner. A file that lacks a final
  // newline gets one first, or the new key would be glued to the last one.
  const std::string key = "'" + publicKeyLine + "'";
  const std::string command =
      "umask 077 && mkdir -p ~/.ssh && chmod 700 ~/.ssh && f=~/.ssh/authorized_keys && touch \"$f\" && "
      "chmod 600 \"$f\" && { grep -qxF " + key + " \"$f\" || { "
      "if [ -s \"$f\" ] && [ -n \"$(tail -c 1 \"$f\")\" ]; then echo >> \"$f\"; fi; "
      "printf '%s\\n' " + key + " >> \"$f\"; }; } && echo " + kInstalledMarker;
  try {
    if (session.Execute(command).find(kInstalledMarker) != std::string::npos) return 0;
    ORVA_LOG_ERR("The peer did not confirm the key installation");
  } catch (const std::exception& e) {
    ORVA_LOG_ERR("Fail to install the public key: %s", e.what());
  }
  return -1;
}

// --- known hosts -------------------------------------------------------------------------------

MeshKnownHosts::MeshKnownHosts(std::string path) : path_(std::move(path)) {}

namespace {

std::map<std::string, std::string> ReadKnownHosts(const std::string& path) {
  std::map<std::string, std::string> entries;
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 && errno == ENOENT) return entries;
  std::ifstream file(path);
  if (!S_ISREG(st.st_mode) || !file) ORVA_THROW(RuntimeException, "Cannot read known hosts [" + path + "]");
  std::string line;
  for (unsigned number = 1; std::getline(file, line); ++number) {
    std::istringstream in(line);
    std::string node, fingerprint, rest;
    if (line.empty()) continue;
    if (!(in >> node >> fingerprint) || (in >> rest)) {
      ORVA_THROW(RuntimeException, "Known hosts [" + path + "] line " + std::to_string(number) + " is ill-formed");
    }
    SSHWrapper::HostKeyFingerprint checked(fingerprint);  // throws on a damaged digest
    entries[node] = checked.ToString();
  }
  return entries;
}

}  // namespace

bool MeshKnownHosts::Lookup(const std::string& node, SSHWrapper::HostKeyFingerprint& fingerprint) const {
  const auto entries = ReadKnownHosts(path_);
  const auto found = entries.find(node);
  if (found == entries.end()) return false;
  fingerprint = SSHWrapper::HostKeyFingerprint(found->second);
  return true;
}

void MeshKnownHosts::Record(const std::string& node, const SSHWrapper::HostKeyFingerprint& fingerprint) const {
  if (!IsNodeName(node)) ORVA_THROW(InvalidArgumentException, "Node name [" + node + "] is empty or holds blanks");
  auto entries = ReadKnownHosts(path_);
  entries[node] = fingerprint.ToString();
  std::string text;
  for (const auto& [name, digest] : entries) text += name + " " + digest + "\n";
  if (orva::platform::WriteFileAtomically(path_, text, 0644) != 0) {
    ORVA_THROW(RuntimeException, "Cannot write known hosts [" + path_ + "], errno: " + std::to_string(errno));
  }
}

template <typename Credential>
std::unique_ptr<SSHWrapper> MeshKnownHosts::ConnectWith(const std::string& node, const sockaddr_in6& addr,
                                                        const std::string& user,
                                                        const Credential& credential) const {
  if (!IsNodeName(node)) ORVA_THROW(InvalidArgumentException, "Node name [" + node + "] is empty or holds blanks");
  SSHWrapper::HostKeyFingerprint known{std::array<uint8_t, 32>{}};
  if (Lookup(node, known)) return std::make_unique<SSHWrapper>(addr, user, credential, known);
  auto session = std::make_unique<SSHWrapper>(addr, user, credential);
  Record(node, session->HostKey());
  return session;
}

std::unique_ptr<SSHWrapper> MeshKnownHosts::Connect(const std::string& node, const sockaddr_in6& addr,
                                                    const std::string& user,
                                                    const SSHWrapper::KeyFiles& keys) const {
  return ConnectWith(node, addr, user, keys);
}

std::unique_ptr<SSHWrapper> MeshKnownHosts::Connect(const std::string& node, const sockaddr_in6& addr,
                                                    const std::string& user, const std::string& password) const {
  return ConnectWith(node, addr, user, password);
}

}  // namespace ORVA::MESH::SDK::Utils
