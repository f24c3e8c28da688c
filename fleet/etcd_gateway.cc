// The fleet's store on etcd's v3 JSON gateway (/v3/lease/grant,
// /v3/kv/txn, /v3/kv/range), over libcurl. Keys and values travel in
// base64, as the gateway wants them.
#include "fleet/etcd_gateway.h"

#include <curl/curl.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace mavik {

namespace {

using Json = nlohmann::json;
using SteadyClock = std::chrono::steady_clock;

// The index of a character is the six-bit value it stands for; FromBase64 undoes this by ranges
// instead of a search.
constexpr char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Packs three bytes into a 24-bit number and cuts it into four six-bit indexes. The casts to
// unsigned char keep a byte above 0x7f from being sign-extended over its neighbours.
std::string Base64(const std::string& bytes) {
  std::string out;
  std::size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    const std::uint32_t n = (static_cast<unsigned char>(bytes[i]) << 16) |
                            (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                            static_cast<unsigned char>(bytes[i + 2]);
    out += kBase64[(n >> 18) & 63];
    out += kBase64[(n >> 12) & 63];
    out += kBase64[(n >> 6) & 63];
    out += kBase64[n & 63];
  }
  // One byte left over gives two characters and two pads, two bytes give three and one. "M" is 77,
  // and 77 << 16 has the top indexes 19 and 16, so it becomes "TQ==". Empty input and whole
  // triples take neither branch.
  if (i + 1 == bytes.size()) {
    const std::uint32_t n = static_cast<unsigned char>(bytes[i]) << 16;
    out += kBase64[(n >> 18) & 63];
    out += kBase64[(n >> 12) & 63];
    out += "==";
  } else if (i + 2 == bytes.size()) {
    const std::uint32_t n = (static_cast<unsigned char>(bytes[i]) << 16) |
                            (static_cast<unsigned char>(bytes[i + 1]) << 8);
    out += kBase64[(n >> 18) & 63];
    out += kBase64[(n >> 12) & 63];
    out += kBase64[(n >> 6) & 63];
    out += '=';
  }
  return out;
}

// Gathers six bits per character and releases a byte once eight are there, reading both the
// standard and the URL-safe alphabet. Spent bits may run off the top of the unsigned number, since
// just the low count bits still matter.
std::string FromBase64(const std::string& text) {
  std::string out;
  std::uint32_t bits = 0;
  int count = 0;
  for (char c : text) {
    int v;
    if (c >= 'A' && c <= 'Z') {
      v = c - 'A';
    } else if (c >= 'a' && c <= 'z') {
      v = c - 'a' + 26;
    } else if (c >= '0' && c <= '9') {
      v = c - '0' + 52;
    } else if (c == '+' || c == '-') {
      v = 62;
    } else if (c == '/' || c == '_') {
      v = 63;
    } else {
      continue;  // padding
    }
    bits = (bits << 6) | static_cast<std::uint32_t>(v);
    count += 6;
    // Between characters count is at most 6, so a character releases one byte at most. For "TQ==",
    // 19 and 16 give 1232 with count 12; 1232 >> 4 is 77, "M", and the four bits left over are
    // dropped.
    if (count >= 8) {
      count -= 8;
      out += static_cast<char>((bits >> count) & 0xff);
    }
  }
  return out;
}

// The end of a prefix range: the prefix with its last byte raised.
std::string RangeEnd(std::string prefix) {
  // A byte of 0xff cannot be raised, so it is dropped and the one before it raised instead:
  // "mavik/" ends at "mavik0", and "a" followed by 0xff ends at "b".
  while (!prefix.empty()) {
    if (static_cast<unsigned char>(prefix.back()) < 0xff) {
      prefix.back() = static_cast<char>(prefix.back() + 1);
      return prefix;
    }
    prefix.pop_back();
  }
  // With no byte left to raise, a single zero byte tells etcd to read from the start key to the
  // end of the key space.
  return std::string(1, '\0');
}

// libcurl may hand over one body in several pieces, so this appends. Returning another number than
// the bytes given would make libcurl abort the transfer.
std::size_t Collect(char* data, std::size_t size, std::size_t count, void* out) {
  static_cast<std::string*>(out)->append(data, size * count);
  return size * count;
}

// Global set-up has to come before the first easy handle, and the flag keeps it to one run however
// many gateways are made.
void InitCurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// An error from etcd is a JSON object too, so answered does not mean success: callers still look
// for the field they need. Where answered is false, problem holds the reason.
struct Reply {
  bool answered = false;  // an HTTP answer with a JSON body
  Json body;
  std::string problem;
};

// Both calls walk the members from current_ on, send JSON through Post and stay with the first
// member that gives a usable answer. They share one curl handle and current_ without a lock, so
// one object must not be used from two threads at once.
class EtcdGateway final : public FleetStore {
 public:
  EtcdGateway(const FleetAddress& address, const FleetTls& tls) : address_(address), tls_(tls) {
    InitCurlOnce();
    // This may yield null; the object still stands, and Post then reports the problem on each
    // request.
    curl_ = curl_easy_init();
  }
  ~EtcdGateway() override {
    if (curl_ != nullptr) curl_easy_cleanup(curl_);
  }
  // The handle has one owner: a copy would clean it up a second time.
  EtcdGateway(const EtcdGateway&) = delete;
  EtcdGateway& operator=(const EtcdGateway&) = delete;

  ClaimAnswer CreateIfAbsent(const std::string& key, const std::string& value,
                             std::int64_t ttl_seconds, int bound_ms) override {
    const SteadyClock::time_point begun = SteadyClock::now();
    const SteadyClock::time_point deadline = begun + std::chrono::milliseconds(bound_ms);
    ClaimAnswer answer;
    answer.kind = ClaimAnswer::kUnreachable;
    // current_ stays fixed while the loop runs, so each member is tried once: with three members
    // and current_ at 2, the order is 2, 0, 1. An empty list skips the loop and its modulo by
    // zero.
    for (std::size_t tried = 0; tried < address_.endpoints.size(); ++tried) {
      const std::size_t at = (current_ + tried) % address_.endpoints.size();
      // Stopping here keeps the last member's own reason in answer.problem, which Post would
      // replace with "no time left".
      if (SteadyClock::now() >= deadline) break;
      // The lease comes first because the put below names its ID. The TTL goes as a string, the
      // form the gateway's JSON uses for 64-bit integers.
      Reply lease =
          Post(at, "/v3/lease/grant", Json{{"TTL", std::to_string(ttl_seconds)}}, deadline);
      std::string id;
      if (lease.answered && lease.body.contains("ID")) id = JsonText(lease.body["ID"]);
      if (id.empty()) {
        answer.problem = Problem(at, lease);
        continue;
      }
      // Created only where no key of the name exists (created at revision 0);
      // else the key's value tells who holds it.
      const Json txn = {
          {"compare",
           Json::array({{{"target", "CREATE"}, {"key", Base64(key)}, {"create_revision", "0"}}})},
          {"success",
           Json::array({{{"request_put",
                          {{"key", Base64(key)}, {"value", Base64(value)}, {"lease", id}}}}})},
          {"failure", Json::array({{{"request_range", {{"key", Base64(key)}}}}})}};
      // Same deadline as the lease request, so both calls and any further members draw on one
      // budget of bound_ms.
      Reply reply = Post(at, "/v3/kv/txn", txn, deadline);
      // A header marks a real transaction result; an error object lacks it, and the next member is
      // tried with a new lease.
      if (!reply.answered || !reply.body.contains("header")) {
        answer.problem = Problem(at, reply);
        continue;
      }
      current_ = at;
      // The gateway may leave out fields that are false, so a missing "succeeded" counts as a lost
      // comparison.
      if (reply.body.value("succeeded", false)) {
        answer.kind = ClaimAnswer::kCreated;
      } else {
        answer.kind = ClaimAnswer::kTaken;
        answer.holder = FirstValue(reply.body);
        // A transaction of ours that went through after its answer was
        // lost, tried again on another member: the key is ours.
        if (answer.holder == value) answer.kind = ClaimAnswer::kCreated;
      }
      // Drops the reason left by a member that failed before this one answered.
      answer.problem.clear();
      break;
    }
    // Covers the whole attempt, failed members included, whichever way the loop ended.
    answer.seconds = std::chrono::duration<double>(SteadyClock::now() - begun).count();
    return answer;
  }

  bool List(const std::string& prefix, std::vector<StoredClaim>* claims, std::string* problem,
            int bound_ms) override {
    const SteadyClock::time_point deadline =
        SteadyClock::now() + std::chrono::milliseconds(bound_ms);
    for (std::size_t tried = 0; tried < address_.endpoints.size(); ++tried) {
      const std::size_t at = (current_ + tried) % address_.endpoints.size();
      Reply reply =
          Post(at, "/v3/kv/range",
               Json{{"key", Base64(prefix)}, {"range_end", Base64(RangeEnd(prefix))}}, deadline);
      if (!reply.answered || !reply.body.contains("header")) {
        *problem = Problem(at, reply);
        continue;
      }
      current_ = at;
      // Cleared once a member has answered, so a failed call leaves the caller's list as it was.
      claims->clear();
      // A prefix without keys comes back without "kvs"; that is a success with an empty list.
      if (reply.body.contains("kvs") && reply.body["kvs"].is_array()) {
        for (const Json& kv : reply.body["kvs"]) {
          claims->push_back({FromBase64(kv.value("key", "")), FromBase64(kv.value("value", ""))});
        }
      }
      return true;
    }
    return false;
  }

 private:
  // Takes a 64-bit number either as a string or as a bare integer. Other types give an empty
  // string, which the callers treat as a missing field.
  static std::string JsonText(const Json& j) {
    if (j.is_string()) return j.get<std::string>();
    if (j.is_number_integer()) return std::to_string(j.get<std::int64_t>());
    return std::string();
  }

  // Digs the holder out of the range read in the transaction's failure branch; empty when the
  // reply holds no such value.
  static std::string FirstValue(const Json& txn) {
    if (!txn.contains("responses") || !txn["responses"].is_array()) return std::string();
    for (const Json& r : txn["responses"]) {
      const Json* range = nullptr;
      if (r.contains("response_range")) range = &r["response_range"];
      if (range != nullptr && range->contains("kvs") && (*range)["kvs"].is_array() &&
          !(*range)["kvs"].empty()) {
        return FromBase64((*range)["kvs"][0].value("value", ""));
      }
    }
    return std::string();
  }

  // The transport's reason comes first, then etcd's "error", then its "message", and last a fixed
  // text, so a reason always follows the member's address.
  std::string Problem(std::size_t at, const Reply& reply) const {
    std::string why = reply.problem;
    if (why.empty() && reply.answered) {
      // The gateway's own error: no leader, a request timed out...
      if (reply.body.contains("error")) why = JsonText(reply.body["error"]);
      if (why.empty() && reply.body.contains("message")) why = JsonText(reply.body["message"]);
      if (why.empty()) why = "an answer etcd does not give";
    }
    return address_.endpoints[at] + ": " + why;
  }

  // One POST to one member. Failures come back in Reply.problem, so the callers can go on to the
  // next member.
  Reply Post(std::size_t at, const char* path, const Json& request,
             SteadyClock::time_point deadline) {
    Reply reply;
    if (curl_ == nullptr) {
      reply.problem = "libcurl cannot start";
      return reply;
    }
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now())
            .count();
    // This check also keeps 0 from reaching the timeout options below, where libcurl would not
    // take it as "give up at once".
    if (left <= 0) {
      reply.problem = "no time left";
      return reply;
    }
    const std::string url =
        std::string(address_.tls ? "https://" : "http://") + address_.endpoints[at] + path;
    // libcurl does not copy the data given as CURLOPT_POSTFIELDS, so body has to live until the
    // transfer is done.
    const std::string body = request.dump();
    std::string received;
    char error[CURL_ERROR_SIZE] = {};
    // Clears the options of the previous request, whose pointers led to that call's locals, but
    // keeps open connections for reuse.
    curl_easy_reset(curl_);
    curl_easy_setopt(curl_, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl_, CURLOPT_POST, 1L);
    curl_easy_setopt(curl_, CURLOPT_POSTFIELDS, body.c_str());
    curl_easy_setopt(curl_, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
    curl_easy_setopt(curl_, CURLOPT_WRITEFUNCTION, Collect);
    curl_easy_setopt(curl_, CURLOPT_WRITEDATA, &received);
    curl_easy_setopt(curl_, CURLOPT_ERRORBUFFER, error);
    // Keeps libcurl from using signals for its timeouts, which would affect the whole process.
    curl_easy_setopt(curl_, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl_, CURLOPT_TIMEOUT_MS, static_cast<long>(left));
    curl_easy_setopt(curl_, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(left));
    // Never a proxy from the environment: the cluster is named as it is.
    curl_easy_setopt(curl_, CURLOPT_NOPROXY, "*");
    curl_easy_setopt(curl_, CURLOPT_PROTOCOLS_STR, address_.tls ? "https" : "http");
    struct curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/json");
    curl_easy_setopt(curl_, CURLOPT_HTTPHEADER, headers);
    // An empty name leaves libcurl's default in place, such as its usual CA bundle.
    if (address_.tls) {
      if (!tls_.ca.empty()) curl_easy_setopt(curl_, CURLOPT_CAINFO, tls_.ca.c_str());
      if (!tls_.cert.empty()) curl_easy_setopt(curl_, CURLOPT_SSLCERT, tls_.cert.c_str());
      if (!tls_.key.empty()) curl_easy_setopt(curl_, CURLOPT_SSLKEY, tls_.key.c_str());
    }
    const CURLcode code = curl_easy_perform(curl_);
    // The transfer reads this list, so it is freed after the perform, and before the branches so
    // that each return path has released it.
    curl_slist_free_all(headers);
    if (code != CURLE_OK) {
      // The buffer carries the more exact text; it stays empty for some errors, and then the
      // general text of the code serves.
      reply.problem = error[0] != '\0' ? error : curl_easy_strerror(code);
      // Over TLS 1.3 etcd refuses a client certificate after the handshake:
      // the client sees only the connection drop, so it is said what that
      // most likely means.
      if (address_.tls && (code == CURLE_SEND_ERROR || code == CURLE_RECV_ERROR ||
                           code == CURLE_GOT_NOTHING || code == CURLE_SSL_CONNECT_ERROR ||
                           reply.problem.find("getpeername") != std::string::npos)) {
        reply.problem += "; etcd may have refused this member's certificate";
      }
      return reply;
    }
    // With exceptions off, text that is not JSON yields a discarded value. An HTML error page ends
    // as, say, "HTTP 404 without etcd's answer".
    reply.body = Json::parse(received, nullptr, false);
    if (reply.body.is_discarded() || !reply.body.is_object()) {
      long status = 0;
      curl_easy_getinfo(curl_, CURLINFO_RESPONSE_CODE, &status);
      reply.problem = "HTTP " + std::to_string(status) + " without etcd's answer";
      return reply;
    }
    // The HTTP status is not looked at here: an error status with a JSON object counts as
    // answered, and Problem reads the reason from it.
    reply.answered = true;
    return reply;
  }

  FleetAddress address_;
  FleetTls tls_;
  CURL* curl_ = nullptr;
  std::size_t current_ = 0;  // the member that last answered
};

}  // namespace

// etcd_gateway_none.cc defines the same two functions for a build without the client, so a program
// links one of the two files.
bool FleetBuilt() { return true; }

std::unique_ptr<FleetStore> MakeEtcdGateway(const FleetAddress& address, const FleetTls& tls) {
  return std::make_unique<EtcdGateway>(address, tls);
}

}  // namespace mavik
