/*
 * Serves the simulated cloud over HTTPS with httplib: mount() collects routes by path, bind() sets
 * up the server and its socket, and run() blocks until stop(). A cloud request goes through
 * handleApi in a fixed order: it is numbered, counted by the fault plan, delayed or answered by a
 * fault if one applies, and otherwise checked, verified where its route asks for that, and
 * handled. One log entry travels along and is appended once the outcome is known. Handlers run on
 * pool threads and read routes_ without a lock, so mount() belongs before run().
 */
#include "testbed/cloud-sim/SimServer.h"

#include <httplib.h>
#include <sys/socket.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "testbed/cloud-sim/RequestSignature.h"
#include "testbed/cloud-sim/SimCrypto.h"

namespace cloudsim {
namespace {

// HTTP header names ignore case. The casts matter because std::tolower is undefined for a negative
// char.
bool sameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

// The wall clock is needed here, not a steady one, since the value is compared with signature
// stamps counted from 1970.
std::int64_t nowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// The request's headers as the log keeps them: the bearer token is named by
// its number, the signature value is left out, transport pseudo-headers go.
nlohmann::json loggedHeaders(const httplib::Request& req, AccountService& accounts) {
  nlohmann::json headers = nlohmann::json::object();
  for (const auto& [name, value] : req.headers) {
    if (name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" ||
        name == "LOCAL_PORT") {
      continue;
    }
    if (sameName(name, "Authorization")) {
      constexpr std::string_view kBearer = "Bearer ";
      std::string_view v = value;
      // Tested before the prefix check: a bare "Bearer", its blank trimmed, would otherwise be
      // logged as not being a bearer token.
      if (v == "Bearer" || v == kBearer) {
        headers["Authorization"] =
            "Bearer ";  // no token (the trailing blank may be trimmed on the way)
      } else if (!v.starts_with(kBearer)) {
        headers["Authorization"] = "<not a bearer token>";
      } else {
        // A number of 0 means the token is not known; number 7 is logged as "Bearer #7".
        const auto id = accounts.accessTokenId(v.substr(kBearer.size()));
        headers["Authorization"] = id ? "Bearer #" + std::to_string(id) : "Bearer <unknown>";
      }
    } else if (sameName(name, "X-UAC-Signature")) {
      const auto parsed = parseSignatureHeader(value);
      headers["X-UAC-Signature"] =
          parsed ? "UAC1-HMAC-SHA256;" + parsed->stamp + ";<signature>" : "<malformed>";
    } else {
      headers[name] = value;
    }
  }
  return headers;
}

bool validMeta(const nlohmann::json& meta) {
  auto isText = [&](const char* k) { return meta.contains(k) && meta[k].is_string(); };
  return meta.is_object() && isText("locale") && isText("appVendorCode") && isText("appName") &&
         meta.contains("localtz") && meta["localtz"].is_number_integer();
}

// Fills the response and notes the same outcome in the log entry, which the caller still has to
// append. The body is parsed again because a fault may have set it to anything; text that is not a
// JSON object adds only the HTTP status.
void send(httplib::Response& res, const Answer& answer, nlohmann::json& entry) {
  res.status = answer.httpStatus;
  res.set_content(answer.body, answer.contentType);
  entry["httpStatus"] = answer.httpStatus;
  const auto parsed = nlohmann::json::parse(answer.body, nullptr, false);
  if (parsed.is_object()) {
    if (parsed.contains("status")) entry["answerStatus"] = parsed["status"];
    if (parsed.contains("code")) entry["code"] = parsed["code"];
  }
}

}  // namespace

// Only the options are owned. The accounts, fault plan and log are kept by reference and must
// outlive the server.
SimServer::SimServer(ServerOptions options, AccountService& accounts, FaultPlan& faults,
                     RequestLog& log)
    : options_(std::move(options)), accounts_(accounts), faults_(faults), log_(log) {}

// Defined here because the header only forward-declares httplib::SSLServer, and unique_ptr needs
// the complete type to delete it.
SimServer::~SimServer() = default;

void SimServer::mount(SimService& service) {
  for (auto& route : service.routes()) {
    // Copied first, as the move below empties route.path while the key and the error message still
    // need it. On a clash, the routes added before it stay mounted.
    const std::string path = route.path;
    if (!routes_.emplace(path, std::move(route)).second) {
      throw std::logic_error("two services claim the path " + path);
    }
  }
}

int SimServer::bind() {
  // The constructor loads the certificate and key, and is_valid() reports whether that worked. All
  // handlers and socket options are set before the bind below, which is when the socket options
  // take effect.
  server_ =
      std::make_unique<httplib::SSLServer>(options_.certFile.c_str(), options_.keyFile.c_str());
  if (!server_->is_valid()) {
    throw std::runtime_error("cannot load the TLS certificate " + options_.certFile + " / key " +
                             options_.keyFile);
  }
  const std::size_t threads = options_.threads;
  // httplib takes ownership of the pool it is handed.
  server_->new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
  // As long as common servers keep an idle connection; the client reuses
  // only connections idle for well under that.
  server_->set_keep_alive_timeout(5);
  // Answers go out at once rather than waiting on the client's delayed ACK.
  server_->set_tcp_nodelay(true);
  // Address reuse only (a port in TIME_WAIT is taken again at once): the
  // library's default also sets SO_REUSEPORT, which lets a second simulator
  // share a port that is already listening instead of failing.
  server_->set_socket_options([](socket_t sock) {
    const int yes = 1;
    ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  });
  server_->Post(R"(/api/(.+))", [this](const httplib::Request& req, httplib::Response& res) {
    handleApi(req, res);
  });
  // One handler serves all three methods and tells them apart by req.method. The pattern takes a
  // single word, so /sim/faults matches and /sim/faults/1 does not.
  auto control = [this](const httplib::Request& req, httplib::Response& res) {
    handleControl(req, res);
  };
  server_->Get(R"(/sim/(\w+))", control);
  server_->Post(R"(/sim/(\w+))", control);
  server_->Delete(R"(/sim/(\w+))", control);

  // Both ways of binding end in one test: bind_to_any_port returns the chosen port or a negative
  // number, and a failed bind_to_port is turned into -1.
  int port = options_.port;
  if (port == 0) {
    port = server_->bind_to_any_port(options_.host);
  } else if (!server_->bind_to_port(options_.host, port)) {
    port = -1;
  }
  if (port <= 0) {
    throw std::runtime_error("cannot listen on " + options_.host + ":" +
                             std::to_string(options_.port) +
                             " (in use, or not an address of this machine)");
  }
  return port;
}

void SimServer::run() {
  if (!server_) throw std::logic_error("bind() first");
  server_->listen_after_bind();
}

// Does nothing before bind(). As run() blocks its own thread, the call has to come from another
// one.
void SimServer::stop() {
  if (server_) server_->stop();
}

void SimServer::handleApi(const httplib::Request& req, httplib::Response& res) {
  const std::string path = req.matches[1];
  // Taken on arrival, while the entry is appended at the end, so a delayed request may be appended
  // after one with a higher number.
  const std::uint64_t seq = log_.nextSequence();
  // Counted before any check, so malformed, unknown and refused requests also advance the call
  // number that a fault rule's onCall is matched with.
  auto [call, hit] = faults_.onCall(path);
  nlohmann::json entry = {
      {"seq", seq},   {"path", path},          {"method", req.method},
      {"call", call}, {"receivedMs", nowMs()}, {"headers", loggedHeaders(req, accounts_)}};
  const auto body = nlohmann::json::parse(req.body, nullptr, false);
  if (body.is_discarded()) {
    entry["bodyLength"] = req.body.size();  // not JSON: only its size is kept
  } else {
    entry["body"] = RequestLog::redacted(body);
  }
  if (!hit.applied.empty()) entry["faults"] = hit.applied;
  // Sleeps on the pool thread, so each delayed request occupies one worker. The delay also applies
  // when no fault answers and the request goes on to its service.
  if (hit.delayMs) std::this_thread::sleep_for(std::chrono::milliseconds(hit.delayMs));

  if (hit.answering) {
    const FaultRule& rule = *hit.answering;
    // Comes first, so a dropping rule ignores any body, code or status it also carries.
    if (rule.drop) {
      entry["dropped"] = true;
      log_.append(std::move(entry));
      // Promise a body and send none: the client sees the connection close
      // in the middle of the answer.
      res.set_content_provider(4096, "application/json",
                               [](std::size_t, std::size_t, httplib::DataSink&) { return false; });
      return;
    }
    Answer answer;
    // The first one present wins: raw body, JSON body, code, then an empty body. A rule with only
    // the code 1011 answers HTTP 200 with an error envelope and the text "simulated fault".
    if (rule.rawBody) {
      answer.body = *rule.rawBody;
      answer.contentType = rule.contentType;
    } else if (rule.jsonBody) {
      answer.body = rule.jsonBody->dump();
    } else if (rule.code) {
      answer = Answer::error(*rule.code, rule.message.value_or("simulated fault"));
    } else {
      answer.contentType = "text/plain";  // an HTTP error with an empty body
    }
    // Set after the answer is built, because Answer::error would otherwise put its own 200 over
    // the rule's status.
    answer.httpStatus = rule.httpStatus.value_or(200);
    send(res, answer, entry);
    log_.append(std::move(entry));
    return;
  }

  auto route = routes_.find(path);
  Answer answer;
  // The path is judged before the body, so an unknown path gives 404 even with a broken body. The
  // envelope errors below keep HTTP 200 and report through their code.
  if (route == routes_.end()) {
    answer = Answer::error(kUnknownApi, "unknown api " + path);
    answer.httpStatus = 404;
  } else if (body.is_discarded() || !body.is_object()) {
    answer = Answer::error(kMalformedRequest, "body is not a JSON object");
  } else if (!body.contains("meta") || !validMeta(body["meta"]) || !body.contains("data") ||
             !body["data"].is_object()) {
    answer = Answer::error(kMalformedRequest, "body lacks a valid \"meta\" or \"data\" object");
  } else {
    // Holds references into body, so it must not outlive this call.
    SimRequest request{path, body["meta"], body["data"], std::nullopt};
    std::optional<Answer> refused;
    if (route->second.requiresSignature) refused = verifySigned(req, request, entry);
    if (refused) {
      answer = *refused;
    } else {
      // A handler's exception must not escape into the server; it becomes a 500 with its text in
      // the answer, and notes made before the throw are still logged.
      try {
        answer = route->second.handle(request);
      } catch (const std::exception& e) {
        answer = Answer::error(kMalformedRequest, std::string("simulator error: ") + e.what());
        answer.httpStatus = 500;
      }
    }
    if (!request.notes.empty()) entry["notes"] = request.notes;
  }
  send(res, answer, entry);
  // httplib writes the response after this handler returns, so the entry is in the log before the
  // client can see the answer.
  log_.append(std::move(entry));
}

// The order is forced: authenticating the bearer token yields the sign token that the HMAC needs.
// Each refusal records its reason under "auth", and request.caller is set only when everything has
// passed.
std::optional<Answer> SimServer::verifySigned(const httplib::Request& req, SimRequest& request,
                                              nlohmann::json& entry) {
  nlohmann::json auth = {{"ok", false}};
  // Captures auth by reference, so refusals after the token check also carry the access token's
  // number.
  auto refuse = [&](int code, const std::string& why) {
    auth["reason"] = why;
    entry["auth"] = auth;
    return Answer::error(code, why);
  };
  const auto granted = accounts_.authenticate(req.get_header_value("Authorization"));
  if (const auto* failure = std::get_if<AuthFailure>(&granted)) {
    return refuse(failure->code, failure->message);
  }
  const Grant& grant = std::get<Grant>(granted);
  auth["accessTokenId"] = grant.caller.accessTokenId;

  const auto header = parseSignatureHeader(req.get_header_value("X-UAC-Signature"));
  if (!header) return refuse(kBadSignature, "X-UAC-Signature missing or malformed");
  const std::int64_t stamp = std::stoll(header->stamp);
  // The distance counts in both directions. With a window of 300000 ms, a drift of exactly 300000
  // passes and 300001 is refused as stale.
  const std::int64_t drift = stamp > nowMs() ? stamp - nowMs() : nowMs() - stamp;
  if (drift > options_.clockWindowMs)
    return refuse(kStaleTimestamp, "signature stamp outside the clock window");

  std::optional<std::multimap<std::string, std::string>> query;
  // Looks for the question mark itself, because empty params cannot tell "/api/x?" from "/api/x",
  // and canonicalRequest treats an empty query and no query differently.
  if (req.target.find('?') != std::string::npos) {
    query.emplace(req.params.begin(), req.params.end());
  }
  const std::string canonical = canonicalRequest(req.path, query, req.body);
  if (!constantTimeEquals(expectedSignature(grant.signToken, header->stamp, canonical),
                          header->signature)) {
    return refuse(kBadSignature, "signature mismatch");
  }
  auth["ok"] = true;
  entry["auth"] = auth;
  request.caller = grant.caller;
  return std::nullopt;
}

void SimServer::handleControl(const httplib::Request& req, httplib::Response& res) {
  const std::string what = req.matches[1];
  auto reply = [&](int status, const nlohmann::json& j) {
    res.status = status;
    res.set_content(j.dump(), "application/json");
  };
  try {
    // An empty body counts as {}, so GET and DELETE need none. Broken JSON throws and ends in the
    // 400 below, whichever route was asked for.
    const auto body = req.body.empty() ? nlohmann::json::object() : nlohmann::json::parse(req.body);
    if (what == "health" && req.method == "GET") return reply(200, {{"ok", true}});
    if (what == "requests" && req.method == "GET")
      return reply(200, {{"requests", log_.entries()}});
    if (what == "requests" && req.method == "DELETE") {
      log_.clear();
      return reply(200, {{"ok", true}});
    }
    if (what == "faults" && req.method == "GET") return reply(200, {{"faults", faults_.toJson()}});
    if (what == "faults" && req.method == "DELETE") {
      faults_.clear();
      return reply(200, {{"ok", true}});
    }
    if (what == "faults" && req.method == "POST") {
      // Accepts {"faults":[...]} or one bare rule: {"path":"v1/signin","code":1003} is wrapped
      // into a list of one.
      const auto& list = body.contains("faults") ? body["faults"] : nlohmann::json::array({body});
      std::vector<FaultRule> rules;
      for (const auto& j : list) rules.push_back(FaultRule::fromJson(j));  // all or none
      for (auto& r : rules) faults_.add(std::move(r));
      return reply(200, {{"ok", true}});
    }
    if (what == "tokens" && req.method == "POST") {
      // Starts from the current lifetimes, so {"accessExpiresIn":5} leaves the refresh lifetime as
      // it was. The reply gives both resulting values.
      TokenLifetimes t = accounts_.lifetimes();
      if (body.contains("accessExpiresIn"))
        t.accessSeconds = body.at("accessExpiresIn").get<std::int64_t>();
      if (body.contains("refreshExpiresIn"))
        t.refreshSeconds = body.at("refreshExpiresIn").get<std::int64_t>();
      accounts_.setLifetimes(t);
      return reply(200,
                   {{"accessExpiresIn", t.accessSeconds}, {"refreshExpiresIn", t.refreshSeconds}});
    }
    if (what == "users" && req.method == "POST") {
      accounts_.addUser(
          {body.at("username").get<std::string>(), body.at("password").get<std::string>()});
      return reply(200, {{"ok", true}});
    }
    // Reached for an unknown word and also for a known one with the wrong method, such as GET
    // /sim/users.
    reply(404, {{"error", "no control route " + req.method + " /sim/" + what}});
  } catch (const std::exception& e) {
    reply(400, {{"error", e.what()}});
  }
}

}  // namespace cloudsim
