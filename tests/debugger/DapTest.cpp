// vorlix-dap over a pipe: a table of requests on the demo and the responses and events each must
// bring, through a session that stops on a source line, steps over, steps back and runs back to
// the previous hit; and malformed or wrong requests, each answered while the server goes on.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <string>

#include "DemoRun.h"

namespace vorlix::test {
namespace {

using json = nlohmann::json;

// The server as a child process, its stdin and stdout our pipes.
class Adapter {
 public:
  // Starts the server with its standard input and output joined to two pipes. Element 0 of a pipe
  // is its read end and element 1 its write end, so requests go in through toChild[1] and answers
  // come back through fromChild[0].
  Adapter() {
    int toChild[2];
    int fromChild[2];
    if (pipe(toChild) != 0 || pipe(fromChild) != 0) throw std::runtime_error("pipe");
    child = fork();
    if (child == 0) {
      dup2(toChild[0], STDIN_FILENO);
      dup2(fromChild[1], STDOUT_FILENO);
      // The child gives up our ends. If it kept the write end of its own input open, it would not
      // see end of file when the destructor closes `in`.
      close(toChild[1]);
      close(fromChild[0]);
      execl(VORLIX_DAP, VORLIX_DAP, static_cast<char*>(nullptr));
      // Reached only if execl failed. _exit skips the exit handlers and buffered output that the
      // child copied from the test process, which exit would run and flush a second time.
      _exit(127);
    }
    // The parent drops the child's ends. With fromChild[1] still open here, read would not report
    // end of file after the server exits, and next() would sit out its whole deadline instead.
    close(toChild[0]);
    close(fromChild[1]);
    in = toChild[1];
    out = fromChild[0];
  }
  // Closing the pipes gives the server end of file on its input. waitpid with WNOHANG returns 0
  // while the child is still running; only then is it sent SIGTERM and waited for, so that no
  // zombie stays behind.
  ~Adapter() {
    close(in);
    close(out);
    int status = 0;
    if (waitpid(child, &status, WNOHANG) == 0) {
      kill(child, SIGTERM);
      waitpid(child, &status, 0);
    }
  }
  // Takes the bytes unframed, so a test can send broken headers and bodies. A short write counts
  // as a failure. The function must return void because ASSERT_EQ leaves it with a plain return,
  // and the calling test then carries on.
  void sendRaw(const std::string& bytes) {
    ASSERT_EQ(write(in, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  // Frames one request and returns its sequence number, the key by which responseTo finds the
  // answer. Numbers start at 1. Null arguments leave the field out altogether rather than sending
  // a JSON null.
  int request(const char* command, const json& arguments) {
    json message{{"seq", ++seq}, {"type", "request"}, {"command", command}};
    if (!arguments.is_null()) message["arguments"] = arguments;
    const std::string body = message.dump();
    sendRaw("Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
    return seq;
  }
  // The next message, or null after 20 s.
  json next() {
    // Fixed once for the whole call, so a message that trickles in piece by piece cannot extend
    // the wait.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (;;) {
      // The buffer is searched before any read, since one read may have brought several messages.
      // Polling first could wait for bytes that are already here.
      const std::size_t header = buffer.find("\r\n\r\n");
      if (header != std::string::npos) {
        // Takes the number after the first colon, so Content-Length has to be the first header.
        // The second argument of substr is a count, so the slice can run on into the body; stoul
        // skips the leading space and stops at the first character that is not a digit.
        const std::size_t length = std::stoul(buffer.substr(buffer.find(':') + 1, header));
        // The 4 is the blank line that ends the header. For "Content-Length: 9" the header ends at
        // 17, so the message is complete once 17 + 4 + 9 = 30 bytes are in; until then the loop
        // reads on.
        if (buffer.size() >= header + 4 + length) {
          json message = json::parse(buffer.substr(header + 4, length));
          // Removes just this message; whatever follows it is the start of the next one.
          buffer.erase(0, header + 4 + length);
          return message;
        }
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      pollfd watch{out, POLLIN, 0};
      // The remaining time is tested first because a negative timeout would make poll wait without
      // limit. A timeout (0) and an error (-1) both end in null.
      if (left.count() <= 0 || poll(&watch, 1, static_cast<int>(left.count())) <= 0) return nullptr;
      char chunk[65536];
      const ssize_t n = read(out, chunk, sizeof chunk);
      // Zero means the server closed its output, for instance by exiting, so no further message
      // can come.
      if (n <= 0) return nullptr;
      buffer.append(chunk, static_cast<std::size_t>(n));
    }
  }
  // Messages up to the response to request `seq`, which is returned; events on the way kept.
  json responseTo(int requestSeq) {
    // Anything that is not the wanted response is put aside for event(), because an event may
    // arrive ahead of the response to the request that caused it. A null from next() is passed on
    // for the caller to check.
    for (;;) {
      json message = next();
      if (message.is_null()) return message;
      if (message["type"] == "response" && message["request_seq"] == requestSeq) return message;
      events.push_back(message);
    }
  }
  json event(const std::string& name) {
    // Looks through the messages already put aside before waiting for new ones. A put-aside
    // response has no "event" field and so does not match.
    for (std::size_t i = 0; i < events.size(); ++i) {
      if (events[i]["event"] == name) {
        json found = events[i];
        // An event is handed out once. Otherwise a later step waiting for "stopped" would be given
        // the stop of an earlier one.
        events.erase(events.begin() + static_cast<std::ptrdiff_t>(i));
        return found;
      }
    }
    for (;;) {
      json message = next();
      if (message.is_null() || (message["type"] == "event" && message["event"] == name))
        return message;
      events.push_back(message);
    }
  }
  // Messages put aside by responseTo and event, in order of arrival.
  std::vector<json> events;

 private:
  pid_t child = -1;
  int in = -1;
  int out = -1;
  int seq = 0;
  // Bytes received but not yet returned as a message; kept between calls because reads do not end
  // at message boundaries.
  std::string buffer;
};

// Whether every field of `part` is in `whole` with that value (objects by key, arrays by
// position, from the start).
bool holds(const json& whole, const json& part) {
  // Fields of `whole` that `part` does not name are ignored, so an expected {} accepts any object.
  // The key is checked before it is indexed, since a const json must not be indexed with a missing
  // key.
  if (part.is_object()) {
    if (!whole.is_object()) return false;
    for (auto it = part.begin(); it != part.end(); ++it) {
      if (!whole.contains(it.key()) || !holds(whole[it.key()], it.value())) return false;
    }
    return true;
  }
  if (part.is_array()) {
    // A longer array passes: one expected stack frame is compared with the top frame, whatever
    // lies below it.
    if (!whole.is_array() || whole.size() < part.size()) return false;
    for (std::size_t i = 0; i < part.size(); ++i) {
      if (!holds(whole[i], part[i])) return false;
    }
    return true;
  }
  return whole == part;
}

// Gives at least four upper-case digits, 0x300 becoming "0x0300". The spelling has to match the
// server's exactly, because holds compares strings as they are.
std::string hex4(std::int32_t value) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%04X", static_cast<unsigned>(value));
  return text;
}

// One request of a session: its arguments, fields its response must hold, and an event that must
// follow with fields of its body. JSON text, with @NAME@ replaced by the demo's facts.
struct Step {
  const char* what;
  const char* command;
  // The text "null" parses to a JSON null, which request() turns into no arguments at all.
  const char* arguments;
  const char* response;
  const char* then;   // "" for no event
  const char* event;  // the event's body
};

// The steps run in order on one server, and each relies on the state left by those before: the
// first hit is in frame 104, continue reaches 105, and reverseContinue must return to 104. The two
// bytes written at $300 are read back as 0xAA * 256 + 0xBB = 43520 + 187 = 43707.
const Step kSession[] = {
    {"capabilities", "initialize", R"J({"adapterID": "vorlix"})J",
     R"J({"success": true, "body": {"supportsStepBack": true, "supportsDataBreakpoints": true}})J",
     "initialized", "{}"},
    {"launch with the shipped movie", "launch", R"J({"romFolder": "@ROMS@", "movie": "@MOVIE@"})J",
     R"J({"success": true})J", "", ""},
    {"a breakpoint on a label's line moves to its code", "setBreakpoints",
     R"J({"source": {"path": "@SOURCE@"}, "breakpoints": [{"line": @LABELLINE@}]})J",
     R"J({"success": true, "body": {"breakpoints": [{"verified": true, "line": @LINE@,
         "instructionReference": "@BOMBS@"}]}})J",
     "", ""},
    {"run to it", "configurationDone", "null", R"J({"success": true})J", "stopped",
     R"J({"reason": "breakpoint", "hitBreakpointIds": [1]})J"},
    {"where it stopped", "stackTrace", R"J({"threadId": 1})J",
     R"J({"success": true, "body": {"stackFrames": [{"name": "move_bombs", "line": @LINE@,
         "instructionPointerReference": "@BOMBS@"}]}})J",
     "", ""},
    {"the frame of the first hit", "evaluate", R"J({"expression": "frame"})J",
     R"J({"success": true, "body": {"result": "104 (0x68)"}})J", "", ""},
    {"step over", "next", R"J({"threadId": 1})J", R"J({"success": true})J", "stopped",
     R"J({"reason": "step"})J"},
    {"on the next line", "stackTrace", R"J({"threadId": 1})J",
     R"J({"success": true, "body": {"stackFrames": [{"line": @NEXTLINE@}]}})J", "", ""},
    {"step back", "stepBack", R"J({"threadId": 1})J", R"J({"success": true})J", "stopped",
     R"J({"reason": "step"})J"},
    {"on the breakpoint's line again", "stackTrace", R"J({"threadId": 1})J",
     R"J({"success": true, "body": {"stackFrames": [{"line": @LINE@,
         "instructionPointerReference": "@BOMBS@"}]}})J",
     "", ""},
    {"on to the next hit", "continue", R"J({"threadId": 1})J", R"J({"success": true})J", "stopped",
     R"J({"reason": "breakpoint"})J"},
    {"a frame later", "evaluate", R"J({"expression": "frame"})J",
     R"J({"success": true, "body": {"result": "105 (0x69)"}})J", "", ""},
    {"back to the previous hit", "reverseContinue", R"J({"threadId": 1})J",
     R"J({"success": true})J", "stopped", R"J({"reason": "breakpoint"})J"},
    {"the first hit's frame", "evaluate", R"J({"expression": "frame"})J",
     R"J({"success": true, "body": {"result": "104 (0x68)"}})J", "", ""},
    {"registers", "variables", R"J({"variablesReference": 1})J",
     R"J({"success": true, "body": {"variables": [{"name": "a"}, {"name": "x"}, {"name": "y"},
         {"name": "sp"}, {"name": "p"}, {"name": "pc", "value": "@BOMBS@"}]}})J",
     "", ""},
    {"memory", "readMemory", R"J({"memoryReference": "@BOMBS@", "count": 1})J",
     R"J({"success": true, "body": {"address": "@BOMBS@"}})J", "", ""},
    {"disassembly with symbols", "disassemble",
     R"J({"memoryReference": "main_loop", "instructionCount": 1})J",
     R"J({"success": true, "body": {"instructions": [{"instruction": "JSR sample_controls",
         "symbol": "main_loop"}]}})J",
     "", ""},
    {"a data breakpoint's id", "dataBreakpointInfo", R"J({"name": "step_count"})J",
     R"J({"success": true, "body": {"dataId": "@STEPCOUNT@"}})J", "", ""},
    {"a data breakpoint", "setDataBreakpoints",
     R"J({"breakpoints": [{"dataId": "@STEPCOUNT@", "accessType": "write"}]})J",
     R"J({"success": true, "body": {"breakpoints": [{"verified": true}]}})J", "", ""},
    {"stops after the write", "continue", R"J({"threadId": 1})J", R"J({"success": true})J",
     "stopped", R"J({"reason": "data breakpoint"})J"},
    {"a write to memory", "writeMemory", R"J({"memoryReference": "0x0300", "data": "qrs="})J",
     R"J({"success": true, "body": {"bytesWritten": 2}})J", "", ""},
    {"read back", "evaluate", R"J({"expression": "[$300] * 256 + [$301]"})J",
     R"J({"success": true, "body": {"result": "43707 (0xAABB)"}})J", "", ""},
    {"bye", "disconnect", "null", R"J({"success": true})J", "", ""},
};

TEST(Adapter, ASessionOnTheDemo) {
  const auto labels = demoLabels();
  const std::int32_t bombs = labels.at("move_bombs");
  const DebugInfo::Read info = DebugInfo::readFile(kDemoDir / kDebugInfoFile);
  ASSERT_FALSE(info.fault);
  // The line holding the code at the label's address, which is where a breakpoint asked for on the
  // label's own line is expected to end up.
  const int line = info.info.lineAt(bombs)->line;
  // Taken from the demo's own files, so the table holds no line numbers or addresses. The line at
  // bombs + 2 is the one step over must reach, so the instruction at the label has to take two
  // bytes.
  const std::vector<std::pair<std::string, std::string>> facts = {
      {"@ROMS@", kDemoDir.string()},
      {"@MOVIE@", VORLIX_DEMO_MOVIE},
      {"@SOURCE@", kDemoSource.string()},
      {"@LABELLINE@", std::to_string(demoLine("move_bombs:"))},
      {"@LINE@", std::to_string(line)},
      {"@NEXTLINE@", std::to_string(info.info.lineAt(bombs + 2)->line)},
      {"@BOMBS@", hex4(bombs)},
      {"@STEPCOUNT@", hex4(labels.at("step_count"))},
  };
  const auto parse = [&](std::string text) {
    for (const auto& [name, value] : facts) {
      // Replaces every occurrence, searching from the start each time, so a value must not contain
      // its own placeholder. The leading @ keeps @LINE@ from matching inside @LABELLINE@ or
      // @NEXTLINE@.
      for (std::size_t at = text.find(name); at != std::string::npos; at = text.find(name))
        text.replace(at, name.size(), value);
    }
    return json::parse(text);
  };
  Adapter adapter;
  for (const Step& step : kSession) {
    SCOPED_TRACE(step.what);
    const json response = adapter.responseTo(adapter.request(step.command, parse(step.arguments)));
    // A missing response ends the test, since the later steps build on this one; a wrong field is
    // only recorded.
    ASSERT_FALSE(response.is_null()) << "no response";
    EXPECT_TRUE(holds(response, parse(step.response))) << response.dump();
    if (std::string(step.then).empty()) continue;
    const json event = adapter.event(step.then);
    ASSERT_FALSE(event.is_null()) << "no " << step.then << " event";
    // An event without a body is treated as having an empty one, which satisfies an expected {}.
    EXPECT_TRUE(holds(event.value("body", json::object()), parse(step.event))) << event.dump();
  }
}

TEST(Adapter, BadInputIsAnsweredAndTheServerGoesOn) {
  Adapter adapter;
  // Not JSON, a request without a command, one before launch, an unknown one, bad arguments.
  adapter.sendRaw("Content-Length: 9\r\n\r\n{not json");
  // The raw messages carry no sequence number to match, so the next message is taken as the
  // answer.
  json response = adapter.next();
  EXPECT_EQ(response["success"], false);
  EXPECT_NE(response["message"].get<std::string>().find("not a JSON message"), std::string::npos);
  // Well framed and valid JSON, but with neither a type nor a command.
  adapter.sendRaw("Content-Length: 2\r\n\r\n{}");
  response = adapter.next();
  EXPECT_EQ(response["success"], false);
  EXPECT_NE(response["message"].get<std::string>().find("not a request"), std::string::npos);
  // Without a readable length there is no request to respond to, so the server is expected to
  // report it as an output event.
  adapter.sendRaw("Content-Length: oops\r\n\r\n");
  json dropped = adapter.next();
  EXPECT_EQ(dropped["event"], "output");

  // The order matters: stackTrace must come before any launch, the two bad launches must leave the
  // server able to accept the good one, and the cases after that need a machine. 300 is refused
  // for `a` because an 8-bit register holds at most 255.
  const struct {
    const char* command;
    const char* arguments;
    const char* message;  // "" when the request succeeds
  } cases[] = {
      {"stackTrace", R"J({"threadId": 1})J", "nothing launched yet: send launch first"},
      {"launch", R"J({"romFolder": "/no/such/folder"})J", "no such folder"},
      {"launch", "{}", "launch needs \"romFolder\""},
      {"launch", R"J({"romFolder": "@ROMS@", "seed": 1})J", ""},
      {"flyToTheMoon", "null", "unknown command 'flyToTheMoon'"},
      {"evaluate", R"J({"expression": "mian_loop + 1"})J", "column 1: unknown symbol 'mian_loop'"},
      {"readMemory", R"J({"memoryReference": "0x40000", "count": 4})J",
       "the address is outside the machine"},
      {"writeMemory", R"J({"memoryReference": "0x202A0", "data": "qrs="})J",
       "the bytes do not fit inside the machine"},
      {"writeMemory", R"J({"memoryReference": "0x0300", "data": "!!"})J", "the data is not base64"},
      {"variables", R"J({"variablesReference": 99})J", "no such variables reference"},
      {"evaluate", R"J({"expression": 12})J", "bad arguments"},
      {"setVariable", R"J({"variablesReference": 1, "name": "a", "value": "300"})J",
       "'a' cannot be set to 300"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    std::string arguments = c.arguments;
    if (const std::size_t at = arguments.find("@ROMS@"); at != std::string::npos)
      arguments.replace(at, 6, kDemoDir.string());
    response = adapter.responseTo(adapter.request(c.command, json::parse(arguments)));
    ASSERT_FALSE(response.is_null());
    // Success is expected exactly when the case gives no message.
    EXPECT_EQ(response["success"], std::string(c.message).empty()) << response.dump();
    if (!std::string(c.message).empty()) {
      // Looks for the message anywhere in the answer. The empty default makes an answer without a
      // message fail the check rather than throw.
      EXPECT_NE(response.value("message", std::string()).find(c.message), std::string::npos)
          << response.dump();
    }
  }
  // Breakpoints that cannot be set are answered unverified, with the reason.
  json lines = json::array();
  // The first line lies far beyond the source's code; the second is a good line whose condition
  // breaks off after the operator.
  lines.push_back({{"line", 999999}});
  lines.push_back({{"line", demoLine("main_loop:")}, {"condition", "a =="}});
  json arguments = json::object();
  arguments["source"] = {{"path", kDemoSource.string()}};
  arguments["breakpoints"] = lines;
  response = adapter.responseTo(adapter.request("setBreakpoints", arguments));
  // The request itself succeeds, and each breakpoint carries its own verdict in the order sent. It
  // has to hold before the body is indexed below.
  ASSERT_TRUE(response["success"]);
  EXPECT_EQ(response["body"]["breakpoints"][0]["verified"], false);
  EXPECT_NE(response["body"]["breakpoints"][0]["message"].get<std::string>().find("no code at"),
            std::string::npos);
  EXPECT_EQ(response["body"]["breakpoints"][1]["verified"], false);
  EXPECT_NE(
      response["body"]["breakpoints"][1]["message"].get<std::string>().find("a value expected"),
      std::string::npos);
  // And it still answers, the machine as it was.
  response = adapter.responseTo(adapter.request("evaluate", {{"expression", "[$300]"}}));
  EXPECT_EQ(response["success"], true);
  // The refused writeMemory to 0x0300 must not have changed this byte.
  EXPECT_EQ(response["body"]["result"], "0 (0x00)");
  response = adapter.responseTo(adapter.request("threads", nullptr));
  EXPECT_EQ(response["success"], true);
}

}  // namespace
}  // namespace vorlix::test
