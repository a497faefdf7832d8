// The debug adapter: one thread, as the machine is. While the program runs, frames run back to
// back and the input is looked at between them, so that pause (or any request) is answered
// within a frame.
#include "DapServer.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>

#include "MachineState.h"

namespace vorlix {

using json = nlohmann::json;

namespace {

// The machine has one processor, so the protocol's thread list has one entry and each stopped
// event carries this same id.
constexpr int kThread = 1;
// The three scope references must stay consecutive and above 0. The variables request checks its
// reference as a range from kRegisters to kZeroPage, and in the protocol a reference of 0 means a
// value with nothing to unfold.
constexpr int kRegisters = 1;
constexpr int kFlags = 2;
constexpr int kZeroPage = 3;
// 16 MiB. It bounds both the length a header may announce and the input that may pile up while no
// end of a header has been found.
constexpr std::size_t kMaxMessage = std::size_t{16} << 20;  // larger messages are refused
// A larger batch spends less time polling but makes a pause wait longer: a request that arrives
// just after a look is read only when the batch of up to eight frames is over.
constexpr int kFramesBetweenLooks = 8;                      // input looked at this often

// digits is a minimum, not a limit: hex(5, 2) gives 0x05, and hex(0x4012, 2) still gives 0x4012. A
// negative value is printed as its 64-bit two's complement, 16 digits, which the 24 characters
// hold together with the prefix and the closing zero.
std::string hex(std::int64_t value, int digits) {
  std::array<char, 24> text{};
  std::snprintf(text.data(), text.size(), "0x%0*llX", digits,
                static_cast<unsigned long long>(value));
  return text.data();
}

constexpr std::string_view kBase64 =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Each group of three bytes is packed into 24 bits and cut into four 6-bit indexes. Bytes missing
// from the last group count as zero and their characters become '='. For example 4D 61 packs to
// 4D6100, whose indexes 19, 22 and 4 give "TWE=". No bytes give an empty string.
std::string toBase64(const std::vector<std::uint8_t>& bytes) {
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    const std::uint32_t n =
        static_cast<std::uint32_t>(bytes[i]) << 16 |
        (i + 1 < bytes.size() ? static_cast<std::uint32_t>(bytes[i + 1]) << 8 : 0) |
        (i + 2 < bytes.size() ? bytes[i + 2] : 0);
    out += kBase64[n >> 18 & 63];
    out += kBase64[n >> 12 & 63];
    out += i + 1 < bytes.size() ? kBase64[n >> 6 & 63] : '=';
    out += i + 2 < bytes.size() ? kBase64[n & 63] : '=';
  }
  return out;
}

// Gathers six bits a character and takes a byte off the top as soon as eight are there. For
// "TWE=", T and W make 12 bits, which yield 4D and leave 4; E makes 10, which yield 61 and leave 2
// that are dropped. A character outside the alphabet, a line break included, refuses the whole
// text, while the first '=' ends it.
std::optional<std::vector<std::uint8_t>> fromBase64(std::string_view text) {
  std::vector<std::uint8_t> out;
  std::uint32_t bits = 0;
  int count = 0;
  for (char c : text) {
    if (c == '=') break;
    const std::size_t v = kBase64.find(c);
    if (v == std::string_view::npos) return {};
    // Old bits are pushed out at the top of the 32 and that does no harm: count stays below 8
    // between characters, so a byte is only ever taken from the lowest 14 bits.
    bits = bits << 6 | static_cast<std::uint32_t>(v);
    count += 6;
    if (count >= 8) {
      count -= 8;
      out.push_back(static_cast<std::uint8_t>(bits >> count & 0xFF));
    }
  }
  return out;
}

// An address given as the protocol gives it: "0x4012", "$4012", a number, or a symbol.
std::optional<std::int64_t> addressOf(const Debugger& debugger, const std::string& text) {
  std::string expression = text;
  const Debugger::Evaluated value = debugger.evaluate(expression);
  // No range is checked here. The value may be negative or beyond memory, so each caller tests it
  // against the limits it needs before narrowing it to 32 bits.
  if (value.fault || !value.value) return {};
  return value.value;
}

}  // namespace

// The descriptors are only stored. No frame runs and no byte is read before serve() is called.
DapServer::DapServer(int in, int out) : inFd(in), outFd(out) {}

// --- Framing -------------------------------------------------------------------------------------

std::optional<std::string> DapServer::readMessage(bool block) {
  // Each pass first tries to take a message out of pending and only then reads more. One read can
  // bring several messages, or part of one, so whatever follows the message returned stays in
  // pending for the next call.
  for (;;) {
    // A whole header and body in what was read?
    const std::size_t headerEnd = pending.find("\r\n\r\n");
    if (headerEnd != std::string::npos) {
      const std::string header = pending.substr(0, headerEnd);
      std::size_t length = 0;
      bool found = false;
      std::size_t at = 0;
      while (at < header.size()) {
        std::size_t end = header.find("\r\n", at);
        // The last header line has no line end of its own, because header was cut just before the
        // blank line. It then runs to the end of the text, and at moves past the size, which ends
        // the loop.
        if (end == std::string::npos) end = header.size();
        const std::string line = header.substr(at, end - at);
        at = end + 2;
        constexpr std::string_view kLength = "Content-Length:";
        if (line.compare(0, kLength.size(), kLength) == 0) {
          const std::string number = line.substr(kLength.size());
          char* stop = nullptr;
          const unsigned long long n = std::strtoull(number.c_str(), &stop, 10);
          // The number must have digits, nothing after them and a value within kMaxMessage: " 42"
          // passes, since strtoull skips the leading space, but "42x" and an empty value do not.
          // The limit is tested on the 64-bit value, before length is used in any sum.
          found = stop != number.c_str() && *stop == '\0' && n <= kMaxMessage;
          length = static_cast<std::size_t>(n);
        }
      }
      if (!found) {
        // Nothing can be trusted up to here: drop the header and say so.
        pending.erase(0, headerEnd + 4);
        output("vorlix-dap: a message without a valid Content-Length header was dropped\n",
               "stderr");
        // The rest of pending may already hold a whole message, so the search starts again before
        // anything more is read.
        continue;
      }
      // A body that is not complete yet falls through to the read below. The header stays in
      // pending and is parsed again on the next pass.
      if (pending.size() >= headerEnd + 4 + length) {
        std::string body = pending.substr(headerEnd + 4, length);
        pending.erase(0, headerEnd + 4 + length);
        return body;
      }
    } else if (pending.size() > kMaxMessage) {
      pending.clear();
      output("vorlix-dap: a header longer than any message was dropped\n", "stderr");
    }
    // Tested after the parsing above, so messages that arrived before the input closed are still
    // handed out, one a call. Only when no whole message is left does the caller get an empty
    // result.
    if (inputEnded) return {};
    pollfd watch{inFd, POLLIN, 0};
    // A timeout of -1 sleeps until there is input, for a stopped program; 0 returns at once, so
    // that a running program gets back to its frames.
    const int ready = poll(&watch, 1, block ? -1 : 0);
    // A signal can interrupt poll or read without any fault in the stream, so both are simply
    // tried again.
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return {};
    std::array<char, 65536> buffer{};
    const ssize_t n = read(inFd, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // The end of the input and a read error are treated alike. The flag is kept, so no later
      // call polls or reads this descriptor again.
      inputEnded = true;
      continue;
    }
    pending.append(buffer.data(), static_cast<std::size_t>(n));
  }
}

void DapServer::send(const json& message) {
  // A copy, because the sequence number is added here. Responses and events draw from the same
  // counter, so the numbers follow the order in which messages are written.
  json framed = message;
  framed["seq"] = nextSeq++;
  // With the replace handler, bytes that are not valid UTF-8, from a file name for instance,
  // become replacement characters. The default handler would throw and the message would be lost.
  const std::string body = framed.dump(-1, ' ', false, json::error_handler_t::replace);
  // The length counts bytes, not characters, as the framing requires; body is already encoded as
  // UTF-8, so its size is that count.
  const std::string text = "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
  std::size_t at = 0;
  // write may take only part of the text, on a full pipe for example, so the loop goes on from the
  // first byte not yet taken. Stopping early would leave the client waiting for the rest of the
  // body and reading the next header as part of it.
  while (at < text.size()) {
    const ssize_t n = write(outFd, text.data() + at, text.size() - at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // serve() and its inner loop test this flag after each message, so a failed write ends the
      // server without an exception.
      done = true;  // the client is gone
      return;
    }
    at += static_cast<std::size_t>(n);
  }
}

void DapServer::respond(const json& request, bool success, const json& body,
                        const std::string& message) {
  // request_seq is how the client pairs an answer with its request, since events can come in
  // between. A request without a number or a command gets 0 or an empty string.
  json response{{"type", "response"},
                {"request_seq", request.value("seq", 0)},
                {"success", success},
                {"command", request.value("command", std::string())}};
  // An empty body is left out altogether, so a plain acknowledgement carries no body field. The
  // message is sent only with a failure.
  if (!body.empty()) response["body"] = body;
  if (!success) response["message"] = message;
  send(response);
}

void DapServer::event(const std::string& name, const json& body) {
  json message{{"type", "event"}, {"event", name}};
  if (!body.empty()) message["body"] = body;
  send(message);
}

// Notes for the user travel as events, because the output descriptor carries the protocol itself
// and loose text on it would break the framing. The text is passed on as it is, so callers add
// their own line end.
void DapServer::output(const std::string& text, const std::string& category) {
  event("output", {{"category", category}, {"output", text}});
}

// --- The loop ------------------------------------------------------------------------------------

int DapServer::serve() {
  // Two modes share this loop. While the program runs, a batch of frames alternates with a look at
  // the input that does not wait; while it is stopped, the loop sleeps in readMessage. Requests
  // are handled only here, between frames, so nothing changes the machine in the middle of
  // runFrame.
  while (!done) {
    if (running) {
      runSome();
      // All waiting messages are handled before the next batch. One of them may clear running, as
      // pause does, and the outer loop then takes the waiting branch.
      while (std::optional<std::string> message = readMessage(false)) {
        handle(*message);
        if (done) break;
      }
      // Without this test a program with no breakpoints would keep running after its client has
      // closed the input.
      if (inputEnded && pending.empty()) break;
      continue;
    }
    const std::optional<std::string> message = readMessage(true);
    // A blocking read comes back empty when the input has ended or poll has failed, and there is
    // nothing left to wait for in either case.
    if (!message) break;
    handle(*message);
  }
  return 0;
}

void DapServer::handle(const std::string& text) {
  json request;
  try {
    request = json::parse(text);
  } catch (const json::exception& error) {
    // Text that cannot be parsed has no sequence number to answer to, so a made-up request with
    // number 0 stands in for it.
    respond(json{{"seq", 0}, {"command", ""}}, false, {},
            std::string("not a JSON message: ") + error.what());
    return;
  }
  if (!request.is_object() || request.value("type", std::string()) != "request" ||
      !request.contains("command") || !request["command"].is_string()) {
    respond(request.is_object() ? request : json{{"seq", 0}}, false, {},
            "not a request: a request has \"type\": \"request\" and a \"command\"");
    return;
  }
  try {
    dispatch(request);
  } catch (const json::exception& error) {
    // A field of the wrong type, say: the request fails, the server goes on.
    respond(request, false, {}, std::string("bad arguments: ") + error.what());
  }
}

// The order of the tests is the rule of what is allowed when: initialize and disconnect at any
// time, launch once, breakpoints and pause after a launch, and everything below the test of
// running only while the program is stopped.
void DapServer::dispatch(const json& request) {
  const std::string command = request["command"];
  const json arguments = request.value("arguments", json::object());
  if (command == "initialize") {
    respond(request, true,
            {{"supportsConfigurationDoneRequest", true},
             {"supportsStepBack", true},
             {"supportsConditionalBreakpoints", true},
             {"supportsHitConditionalBreakpoints", true},
             {"supportsLogPoints", true},
             {"supportsInstructionBreakpoints", true},
             {"supportsDataBreakpoints", true},
             {"supportsReadMemoryRequest", true},
             {"supportsWriteMemoryRequest", true},
             {"supportsDisassembleRequest", true},
             {"supportsSetVariable", true},
             {"supportsEvaluateForHovers", true},
             {"supportsSteppingGranularity", true},
             {"supportsTerminateRequest", true}});
    // Sent after the response, so that the client knows the capabilities before it starts on its
    // configuration.
    event("initialized");
    return;
  }
  if (command == "disconnect" || command == "terminate") {
    respond(request, true);
    if (command == "terminate") event("terminated");
    // The response is written first; serve() leaves its loop once this handler returns.
    done = true;
    return;
  }
  if (command == "launch") {
    if (debugger) {
      respond(request, false, {}, "already launched");
      return;
    }
    // A returned text is the fault and an empty result means success. setVariable, readMemory and
    // writeMemory keep to the same convention, and fill body only when they succeed.
    if (auto fault = launch(arguments)) {
      respond(request, false, {}, *fault);
      return;
    }
    respond(request, true);
    return;
  }
  if (!debugger) {
    respond(request, false, {}, "nothing launched yet: send launch first");
    return;
  }
  // The breakpoint requests stand above the test of running, so they also work while the program
  // runs; they take effect from the next frame.
  if (command == "setBreakpoints") return respond(request, true, setBreakpoints(arguments));
  if (command == "setInstructionBreakpoints") {
    return respond(request, true, setInstructionBreakpoints(arguments));
  }
  if (command == "dataBreakpointInfo") return respond(request, true, dataBreakpointInfo(arguments));
  if (command == "setDataBreakpoints") return respond(request, true, setDataBreakpoints(arguments));
  if (command == "setExceptionBreakpoints") {
    return respond(request, true, {{"breakpoints", json::array()}});
  }
  if (command == "configurationDone") {
    respond(request, true);
    configured = true;
    // launch only prepares the machine. The first frame waits for this request, so breakpoints
    // sent before it are in place from the first instruction on.
    if (stopOnEntry) {
      stopped({}, "entry");
    } else {
      startRunning(Goal::run);
    }
    return;
  }
  if (command == "threads") {
    return respond(request, true,
                   {{"threads", json::array({{{"id", kThread}, {"name", "65C02"}}})}});
  }
  if (command == "pause") {
    respond(request, true);
    // A pause that finds the program already stopped, because a breakpoint came first, is
    // acknowledged without a second stopped event.
    if (running) {
      running = false;
      stopped({}, "pause");
    }
    return;
  }
  // The rest need the program stopped.
  if (running) {
    respond(request, false, {}, "the program is running: pause it first");
    return;
  }
  // Read only once the program is known to be stopped, since the choice depends on the program
  // counter. Steps go by source line unless instructions were asked for, there is no debug
  // information, or this address belongs to no line.
  const std::string granularity = arguments.value("granularity", std::string("line"));
  const bool byLine = granularity != "instruction" && debugger->debugInfo() &&
                      debugger->debugInfo()->lineAt(machine->cpu.pc & 0xFFFF);
  if (command == "continue") {
    respond(request, true, {{"allThreadsContinued", true}});
    // Nothing runs inside this call. It sets the goal and the flag, and serve() runs the frames,
    // so the response is out before any stopped event.
    return startRunning(Goal::run);
  }
  if (command == "next") {
    respond(request, true);
    return startRunning(byLine ? Goal::lineOver : Goal::stepOver);
  }
  if (command == "stepIn") {
    respond(request, true);
    return startRunning(byLine ? Goal::lineInto : Goal::stepInto);
  }
  if (command == "stepOut") {
    respond(request, true);
    return startRunning(Goal::stepOut);
  }
  if (command == "stepBack") {
    respond(request, true);
    // Going back is different from the forward steps: the debugger does it all within this call,
    // running stays false, and the stopped event follows at once.
    const Stop stop =
        debugger->stepBack(surface, byLine ? Debugger::Back::line : Debugger::Back::instruction);
    return stopped(stop, "step");
  }
  if (command == "reverseContinue") {
    respond(request, true);
    return stopped(debugger->reverseContinue(surface), "step");
  }
  if (command == "stackTrace") return respond(request, true, stackTrace());
  if (command == "scopes") {
    return respond(
        request, true,
        {{"scopes",
          json::array(
              {{{"name", "Registers"}, {"variablesReference", kRegisters}, {"expensive", false}},
               {{"name", "Flags"}, {"variablesReference", kFlags}, {"expensive", false}},
               {{"name", "Zero page"},
                {"variablesReference", kZeroPage},
                {"expensive", false}}})}});
  }
  if (command == "variables") {
    const int reference = arguments.value("variablesReference", 0);
    if (reference < kRegisters || reference > kZeroPage) {
      return respond(request, false, {}, "no such variables reference");
    }
    return respond(request, true, {{"variables", variables(reference)}});
  }
  json body;
  if (command == "setVariable") {
    if (auto fault = setVariable(arguments, body)) return respond(request, false, {}, *fault);
    return respond(request, true, body);
  }
  if (command == "readMemory") {
    if (auto fault = readMemory(arguments, body)) return respond(request, false, {}, *fault);
    return respond(request, true, body);
  }
  if (command == "writeMemory") {
    if (auto fault = writeMemory(arguments, body)) return respond(request, false, {}, *fault);
    return respond(request, true, body);
  }
  if (command == "disassemble") return respond(request, true, disassemble(arguments));
  if (command == "evaluate") {
    const std::string expression = arguments.value("expression", std::string());
    const Debugger::Evaluated value = debugger->evaluate(expression);
    if (value.fault) return respond(request, false, {}, *value.fault);
    // The value is shown in decimal and hexadecimal: 16 gives "16 (0x10)". Reference 0 says that
    // there is nothing to unfold.
    return respond(request, true,
                   {{"result", std::to_string(*value.value) + " (" + hex(*value.value, 2) + ")"},
                    {"variablesReference", 0}});
  }
  respond(request, false, {}, "unknown command '" + command + "'");
}

// --- Launch --------------------------------------------------------------------------------------

std::optional<std::string> DapServer::launch(const json& arguments) {
  // romFolder wins over program when both are given; program is accepted because many clients fill
  // in that name.
  const std::string folder =
      arguments.value("romFolder", arguments.value("program", std::string()));
  if (folder.empty()) return "launch needs \"romFolder\": the folder of the six ROM files";
  // The machine is built aside and becomes the member only when every step has worked. After a
  // fault debugger is still null, so the client can send launch again.
  auto fresh = std::make_unique<Machine>();
  const StartupReport report = fresh->initMachine(folder);
  if (!report.ok()) return report.message();
  const std::string movieFile = arguments.value("movie", std::string());
  const std::string stateFile = arguments.value("state", std::string());
  if (!movieFile.empty() && !stateFile.empty()) return "give a movie or a state, not both";
  if (!movieFile.empty()) {
    MovieRead read = readMovieFile(movieFile);
    if (read.fault) return movieFile + ": " + *read.fault;
    // The steps are copied before the movie is moved into the player, which is used only to set up
    // the start. Later frames get their controls from this copy, through applyMovie().
    movieSteps = read.movie.steps;
    MoviePlayer player(std::move(read.movie));
    if (auto fault = player.begin(*fresh, surface)) return movieFile + ": " + *fault;
  } else if (!stateFile.empty()) {
    if (auto fault = loadStateFile(*fresh, stateFile)) return stateFile + ": " + *fault;
    // loadStateFile is given no surface, so the picture is drawn from the restored memory here;
    // otherwise the first display would not match the state.
    fresh->board.redrawSurface(surface);
  } else {
    std::uint64_t seed = fresh->seed();
    // Without a seed the machine keeps the one it already has. A seed that is not a number throws,
    // and handle() turns that into a failed response.
    if (arguments.contains("seed")) seed = arguments["seed"].get<std::uint64_t>();
    fresh->powerOn(seed, surface);
  }
  machine = std::move(fresh);
  // Built on the machine after the move, so that the debugger and the inspection code here work on
  // the same object.
  debugger = std::make_unique<Debugger>(*machine);
  debugger->setLogSink([this](std::string_view line) { output(std::string(line) + "\n"); });
  const std::optional<std::filesystem::path> dbg = DebugInfo::findBeside(folder);
  // Missing symbols do not fail the launch. Steps then go by instruction, and names fall back to
  // hexadecimal addresses.
  if (auto fault = debugger->loadDebugInfoBeside(folder)) {
    output("vorlix-dap: " + *fault + "; carrying on without symbols\n", "stderr");
  } else if (dbg) {
    output("vorlix-dap: symbols and source lines from " + dbg->string() + "\n");
  }
  stopOnEntry = arguments.value("stopOnEntry", false);
  return {};
}

// --- Breakpoints ---------------------------------------------------------------------------------

BreakpointSpec DapServer::specFrom(const json& breakpoint, std::int32_t first, std::int32_t last,
                                   std::uint8_t accessBits) const {
  BreakpointSpec setup;
  setup.first = first;
  setup.last = last;
  setup.access = accessBits;
  setup.condition = breakpoint.value("condition", std::string());
  setup.logMessage = breakpoint.value("logMessage", std::string());
  const std::string hits = breakpoint.value("hitCondition", std::string());
  if (!hits.empty()) {
    char* stop = nullptr;
    const long long n = std::strtoll(hits.c_str(), &stop, 10);
    // -1 marks a count that cannot be used, and the callers turn it into a message for that one
    // breakpoint. "10" gives 10, while "0", "-3", ">5" and "5x" all give -1. An empty condition
    // leaves the default untouched.
    setup.hitTarget = stop != hits.c_str() && *stop == '\0' && n > 0 ? n : -1;
  }
  return setup;
}

json DapServer::setBreakpoints(const json& arguments) {
  const json source = arguments.value("source", json::object());
  // The text is both the key in sourceBreakpoints and the file part given to resolve. It is
  // compared exactly, so a client must name a file the same way each time to replace its
  // breakpoints.
  const std::string path = source.value("path", source.value("name", std::string()));
  // The source's earlier breakpoints go.
  for (auto it = sourceBreakpoints.begin(); it != sourceBreakpoints.end(); ++it) {
    if (it->first != path) continue;
    // The protocol sends the full list for one source each time, so everything set earlier for
    // that source is removed first. Breakpoints in other sources stay.
    for (int id : it->second) debugger->removeBreakpoint(id);
    sourceBreakpoints.erase(it);
    // The erase has made the iterator invalid, so the loop must end here. There is one entry a
    // path at most, because each call removes the old one before it adds the new.
    break;
  }
  std::vector<int> ids;
  json out = json::array();
  for (const json& wanted : arguments.value("breakpoints", json::array())) {
    const int line = wanted.value("line", 0);
    // There is one answer for each wanted breakpoint, in the same order, even when it fails: the
    // client matches them by position.
    json answer{{"verified", false}, {"line", line}};
    const WhereResolved where = debugger->resolve(path + ":" + std::to_string(line));
    if (where.fault) {
      answer["message"] = *where.fault;
      out.push_back(answer);
      continue;
    }
    // A source line can have code at several addresses, and each gets a breakpoint of its own. The
    // lambda lets the first fault leave the loop with its text; an empty text means that all were
    // set.
    const std::string fault = [&]() -> std::string {
      for (std::int32_t address : where.where.addresses) {
        BreakpointSpec setup = specFrom(wanted, address, address, access::execute);
        if (setup.hitTarget < 0) return "the hit count must be a whole number from 1";
        const BreakpointSet set = debugger->addBreakpoint(setup);
        if (set.fault) return *set.fault;
        // Noted as soon as it is set, so that when a later address of the same line fails, the
        // next request for this source still removes this one.
        ids.push_back(set.id);
        answer["id"] = set.id;
      }
      return {};
    }();
    if (!fault.empty()) {
      answer["message"] = fault;
    } else {
      answer["verified"] = true;
      // The line that resolve settled on is reported, and the client moves its mark there if it is
      // not the line asked for.
      answer["line"] = where.where.line->line;
      answer["instructionReference"] = hex(where.where.addresses.front(), 4);
    }
    out.push_back(answer);
  }
  sourceBreakpoints.emplace_back(path, ids);
  return {{"breakpoints", out}};
}

json DapServer::setInstructionBreakpoints(const json& arguments) {
  // This list too is replaced as a whole. The ids are kept apart from those of source and data
  // breakpoints, so replacing one kind leaves the others alone.
  for (int id : instructionBreakpoints) debugger->removeBreakpoint(id);
  instructionBreakpoints.clear();
  json out = json::array();
  for (const json& wanted : arguments.value("breakpoints", json::array())) {
    const std::string reference = wanted.value("instructionReference", std::string());
    const std::int64_t offset = wanted.value("offset", 0);
    const std::optional<std::int64_t> base = addressOf(*debugger, reference);
    json answer{{"verified", false}};
    // The sum is tested in 64 bits before it is narrowed, so a large offset cannot wrap round to a
    // valid address.
    if (!base || *base + offset < 0 || *base + offset >= m6502::kMemorySize) {
      answer["message"] = "'" + reference + "' is not an address of the machine";
      out.push_back(answer);
      continue;
    }
    const auto address = static_cast<std::int32_t>(*base + offset);
    const BreakpointSpec setup = specFrom(wanted, address, address, access::execute);
    const BreakpointSet set = setup.hitTarget < 0
                                  ? BreakpointSet{0, "the hit count must be a whole number from 1"}
                                  : debugger->addBreakpoint(setup);
    if (set.fault) {
      answer["message"] = *set.fault;
    } else {
      instructionBreakpoints.push_back(set.id);
      answer = {{"verified", true}, {"id", set.id}, {"instructionReference", hex(address, 4)}};
      // lineOf gives 0 when no source line is known, and the answer then carries the address
      // alone.
      if (const int line = lineOf(address)) {
        answer["line"] = line;
        answer["source"] = sourceOf(address);
      }
    }
    out.push_back(answer);
  }
  return {{"breakpoints", out}};
}

json DapServer::dataBreakpointInfo(const json& arguments) {
  const std::string name = arguments.value("name", std::string());
  const std::optional<std::int64_t> address = addressOf(*debugger, name);
  if (!address || *address < 0 || *address >= m6502::kMemorySize) {
    // A null dataId is the protocol's way of saying that no data breakpoint can be set here; the
    // description tells the user why.
    return {{"dataId", nullptr},
            {"description", "'" + name + "' is not an address of the machine"}};
  }
  // The id is simply the address in hexadecimal. setDataBreakpoints reads it back with addressOf,
  // so no table is needed and the id still means the same in a later session.
  return {{"dataId", hex(*address, 4)},
          {"description", debugger->describe(static_cast<std::int32_t>(*address))},
          {"accessTypes", json::array({"read", "write", "readWrite"})},
          {"canPersist", true}};
}

json DapServer::setDataBreakpoints(const json& arguments) {
  for (int id : dataBreakpoints) debugger->removeBreakpoint(id);
  dataBreakpoints.clear();
  json out = json::array();
  for (const json& wanted : arguments.value("breakpoints", json::array())) {
    const std::string id = wanted.value("dataId", std::string());
    const std::string type = wanted.value("accessType", std::string("write"));
    const std::optional<std::int64_t> address = addressOf(*debugger, id);
    json answer{{"verified", false}};
    // An access type left out means write, and any name other than read or write watches both.
    const std::uint8_t bits = type == "read" ? access::read
                              : type == "write"
                                  ? access::write
                                  : static_cast<std::uint8_t>(access::read | access::write);
    if (!address || *address < 0 || *address >= m6502::kMemorySize) {
      answer["message"] = "'" + id + "' is not an address of the machine";
    } else {
      const auto a = static_cast<std::int32_t>(*address);
      const BreakpointSpec setup = specFrom(wanted, a, a, bits);
      const BreakpointSet set =
          setup.hitTarget < 0 ? BreakpointSet{0, "the hit count must be a whole number from 1"}
                              : debugger->addBreakpoint(setup);
      if (set.fault) {
        answer["message"] = *set.fault;
      } else {
        dataBreakpoints.push_back(set.id);
        answer = {{"verified", true}, {"id", set.id}};
      }
    }
    out.push_back(answer);
  }
  return {{"breakpoints", out}};
}

// --- Running -------------------------------------------------------------------------------------

void DapServer::startRunning(Goal goal) {
  // The goal is set before the flag, and runSome() then calls runFrame until that goal or a
  // breakpoint stops it. A step may therefore take many frames, and the input is still looked at
  // meanwhile.
  debugger->setGoal(goal);
  running = true;
}

// The movie's controls, Resets and frame skip changes for the frame about to start, while the
// debugger runs frames it has not run before (going back replays its own record).
void DapServer::applyMovie() {
  // A step other than 0 means that the last stop was inside a frame whose controls are already
  // held. Applying the movie again there would use up the next frame's entry and put the rest of
  // the movie out of time.
  if (debugger->position().step != 0 || debugger->replaying()) return;
  if (movieNext >= movieSteps.size()) {
    // When the movie has run out, the controls are let go, or the last ones would stay held for
    // good. Without a movie they are left as they are.
    if (!movieSteps.empty()) holdControls(machine->board, 0);
    return;
  }
  // Takes entries up to and including the next frame entry. With reset, frameSkip, frame, frame,
  // the first call does the reset, sets the frame skip, holds the controls of the first frame and
  // leaves movieNext at 3; the second call takes just the last entry.
  for (; movieNext < movieSteps.size(); ++movieNext) {
    const MovieStep& step = movieSteps[movieNext];
    if (step.kind == MovieStep::Kind::reset) {
      debugger->reset(surface);
    } else if (step.kind == MovieStep::Kind::frameSkip) {
      machine->frameSkip = step.controls;
    } else if (step.kind == MovieStep::Kind::frame) {
      holdControls(machine->board, step.controls);
      // The return skips the loop's own increment, so the entry is counted here; otherwise the
      // same controls would be used for every frame.
      ++movieNext;
      return;
    }
  }
}

void DapServer::runSome() {
  for (int i = 0; i < kFramesBetweenLooks && running; ++i) {
    // The controls must be in place before the frame starts, since runFrame may run it to its end.
    applyMovie();
    const Stop stop = debugger->runFrame(surface);
    if (stop.stopped()) {
      // Cleared before the event is sent. It also ends this loop, so one stop gives one event and
      // no further frame runs behind it.
      running = false;
      stopped(stop, "step");
    }
  }
}

// Turns a Stop into the protocol's event. A Stop that names no reason takes the caller's word
// instead: entry, pause or step.
void DapServer::stopped(const Stop& stop, const std::string& fallbackReason) {
  json body{{"threadId", kThread}, {"allThreadsStopped", true}};
  switch (stop.reason) {
    case StopReason::breakpoint:
      body["reason"] = "breakpoint";
      body["hitBreakpointIds"] = json::array({stop.breakpoint});
      break;
    case StopReason::data:
      body["reason"] = "data breakpoint";
      body["hitBreakpointIds"] = json::array({stop.breakpoint});
      // For a write of 5 the text begins "wrote 0x05 at", followed by the debugger's description
      // of the address.
      body["description"] = std::string(stop.write ? "wrote " : "read ") + hex(stop.value, 2) +
                            " at " + debugger->describe(stop.address);
      break;
    case StopReason::historyStart:
      body["reason"] = "step";
      body["description"] = "the oldest state kept";
      break;
    case StopReason::frame:
    case StopReason::interrupt:
    case StopReason::step:
      body["reason"] = "step";
      break;
    case StopReason::none:
      body["reason"] = fallbackReason;
      break;
  }
  event("stopped", body);
}

// --- Inspection ----------------------------------------------------------------------------------

json DapServer::sourceOf(std::int32_t address) const {
  const DebugInfo* info = debugger->debugInfo();
  if (!info) return nullptr;
  const std::optional<SourceLine> line = info->lineAt(address & 0xFFFF);
  if (!line) return nullptr;
  return {{"name", std::filesystem::path(line->file).filename().string()}, {"path", line->file}};
}

int DapServer::lineOf(std::int32_t address) const {
  const DebugInfo* info = debugger->debugInfo();
  if (!info) return 0;
  const std::optional<SourceLine> line = info->lineAt(address & 0xFFFF);
  // 0 can stand for "none" because source lines count from 1; callers test it as a truth value.
  return line ? line->line : 0;
}

json DapServer::stackTrace() {
  json frames = json::array();
  // Adds one frame. Without a known line, line and column are both 0 and no source is given, so
  // the client has only the instruction address to go by.
  auto frame = [&](int id, std::int32_t address, const std::string& routine) {
    json f{{"id", id},
           {"name", routine},
           {"line", lineOf(address)},
           {"column", lineOf(address) ? 1 : 0},
           {"instructionPointerReference", hex(address, 4)}};
    const json source = sourceOf(address);
    if (!source.is_null()) f["source"] = source;
    frames.push_back(f);
  };
  const auto& calls = debugger->callStack();
  const std::int32_t pc = machine->cpu.pc;
  const auto nameOf = [&](std::int32_t address) {
    const DebugInfo* info = debugger->debugInfo();
    const std::string name = info ? info->describe(address) : std::string();
    // A routine without a name is shown by its address, so that no frame has an empty name.
    return name.empty() ? hex(address, 4) : name;
  };
  frame(0, pc, nameOf(pc));
  // The call stack is kept oldest first and the protocol wants the newest first, so it is walked
  // backwards. With two calls the ids are 0 for the current instruction, 1 for calls[1] and 2 for
  // calls[0]. Testing before the decrement keeps the unsigned index from wrapping at an empty
  // stack.
  for (std::size_t i = calls.size(); i-- > 0;) {
    const CallFrame& call = calls[i];
    // Outer frames are placed at the address of the call, so the client marks the calling line.
    frame(static_cast<int>(calls.size() - i), call.call,
          (call.interrupt ? "interrupt in " : "") + nameOf(call.call));
  }
  return {{"stackFrames", frames}, {"totalFrames", frames.size()}};
}

json DapServer::variables(int reference) {
  json out = json::array();
  const auto& cpu = machine->cpu;
  auto add = [&](const std::string& name, std::int64_t value, int digits) {
    json variable{{"name", name}, {"value", hex(value, digits)}, {"variablesReference", 0}};
    // Only pc is an address, so it alone gets a reference from which the client can open memory or
    // a disassembly.
    if (name == "pc") variable["memoryReference"] = hex(value, 4);
    out.push_back(variable);
  };
  if (reference == kRegisters) {
    add("a", cpu.a, 2);
    add("x", cpu.x, 2);
    add("y", cpu.y, 2);
    add("sp", cpu.sp, 2);
    add("p", cpu.p, 2);
    add("pc", cpu.pc, 4);
    add("cycle", cpu.cycleCount, 4);
    add("frame", machine->frameCount, 4);
  } else if (reference == kFlags) {
    // The letters run from bit 7 to bit 0, so bit 7 is n and bit 0 is c. The dash holds the place
    // of bit 5, which is no flag and is skipped below, and keeps the index 7 - bit right for the
    // others.
    const char* names = "nv-bdizc";
    for (int bit = 7; bit >= 0; --bit) {
      if (bit == 5) continue;
      out.push_back({{"name", std::string(1, names[7 - bit])},
                     {"value", (cpu.p >> bit & 1) ? "1" : "0"},
                     {"variablesReference", 0}});
    }
  } else {
    const DebugInfo* info = debugger->debugInfo();
    for (int a = 0; a < 0x100; ++a) {
      std::string name = hex(a, 2);
      if (info) {
        const DebugInfo::Nearest near = info->labelAt(a);
        // labelAt gives the nearest symbol, which may lie before this address, so only an exact
        // match is shown. The space between address and label matters: setVariable cuts the name
        // there.
        if (near.symbol && near.offset == 0) name += " " + near.symbol->name;
      }
      out.push_back({{"name", name},
                     {"value", hex(machine->board.memory[static_cast<std::size_t>(a)], 2)},
                     {"variablesReference", 0}});
    }
  }
  return out;
}

std::optional<std::string> DapServer::setVariable(const json& arguments, json& body) {
  const int reference = arguments.value("variablesReference", 0);
  const std::string name = arguments.value("name", std::string());
  const std::string value = arguments.value("value", std::string());
  // The new value may be any expression the debugger can evaluate, a symbol for instance, not only
  // a number.
  const Debugger::Evaluated v = debugger->evaluate(value);
  if (v.fault) return "'" + value + "': " + *v.fault;
  if (reference == kZeroPage) {
    // Takes back the address from the name that variables() made: "0x20 score" gives "0x20". A
    // name without a space is used whole.
    const std::optional<std::int64_t> address =
        addressOf(*debugger, name.substr(0, name.find(' ')));
    if (!address || *address < 0 || *address > 0xFF || *v.value < 0 || *v.value > 0xFF) {
      return "a zero-page byte takes 0 to 255";
    }
    // Both numbers have been checked against 0 to 255, so neither narrowing loses anything.
    debugger->poke(static_cast<std::int32_t>(*address), static_cast<std::uint8_t>(*v.value));
    body = {{"value", hex(*v.value, 2)}};
    return {};
  }
  // Registers and flags share one setter and are told apart by name alone. The setter decides
  // whether the name and value are acceptable, and a refusal becomes the error text.
  if ((reference != kRegisters && reference != kFlags) || !debugger->setRegister(name, *v.value)) {
    return "'" + name + "' cannot be set to " + value;
  }
  body = {{"value", hex(*v.value, name == "pc" ? 4 : 2)}};
  return {};
}

std::optional<std::string> DapServer::readMemory(const json& arguments, json& body) {
  const std::string reference = arguments.value("memoryReference", std::string());
  const std::optional<std::int64_t> base = addressOf(*debugger, reference);
  if (!base) return "'" + reference + "' is not an address";
  const std::int64_t first = *base + arguments.value("offset", std::int64_t{0});
  const std::int64_t count = arguments.value("count", std::int64_t{0});
  // The limit keeps a single request from asking for more than 64 KiB; a count of 0 is allowed and
  // gives empty data.
  if (count < 0 || count > 0x10000) return "count must be 0 to 65536";
  std::vector<std::uint8_t> bytes;
  std::int64_t unreadable = 0;
  for (std::int64_t a = first; a < first + count; ++a) {
    const std::optional<std::uint8_t> byte = a >= 0 && a < m6502::kMemorySize
                                                 ? debugger->peek(static_cast<std::int32_t>(a))
                                                 : std::nullopt;
    if (!byte) {
      // Reading stops at the first byte that cannot be read, and that byte and all after it count
      // as unreadable. If 16 bytes are asked for and the fifth fails, data holds 4 and
      // unreadableBytes is 12.
      unreadable = first + count - a;
      break;
    }
    bytes.push_back(*byte);
  }
  // Only the start has to lie inside the machine. A range that begins inside and runs past the end
  // is answered with the bytes that exist.
  if (first < 0 || first >= m6502::kMemorySize) return "the address is outside the machine";
  body = {{"address", hex(first, 4)}, {"data", toBase64(bytes)}};
  if (unreadable > 0) body["unreadableBytes"] = unreadable;
  return {};
}

std::optional<std::string> DapServer::writeMemory(const json& arguments, json& body) {
  const std::string reference = arguments.value("memoryReference", std::string());
  const std::optional<std::int64_t> base = addressOf(*debugger, reference);
  if (!base) return "'" + reference + "' is not an address";
  const std::int64_t first = *base + arguments.value("offset", std::int64_t{0});
  const std::optional<std::vector<std::uint8_t>> bytes =
      fromBase64(arguments.value("data", std::string()));
  if (!bytes) return "the data is not base64";
  // The whole range is checked before the first poke, so a request that does not fit changes
  // nothing.
  if (first < 0 || first + static_cast<std::int64_t>(bytes->size()) > m6502::kMemorySize) {
    return "the bytes do not fit inside the machine";
  }
  for (std::size_t i = 0; i < bytes->size(); ++i) {
    // Written through the debugger rather than straight into the board's memory, as setVariable
    // does for the zero page.
    debugger->poke(static_cast<std::int32_t>(first + static_cast<std::int64_t>(i)), (*bytes)[i]);
  }
  body = {{"bytesWritten", bytes->size()}};
  return {};
}

json DapServer::disassemble(const json& arguments) {
  const std::string reference = arguments.value("memoryReference", std::string());
  const std::optional<std::int64_t> base = addressOf(*debugger, reference);
  // A reference that cannot be evaluated counts as address 0. The byte offset is added before the
  // instruction offset is applied.
  std::int64_t at = base.value_or(0) + arguments.value("offset", std::int64_t{0});
  std::int64_t skip = arguments.value("instructionOffset", std::int64_t{0});
  const std::int64_t count =
      std::clamp<std::int64_t>(arguments.value("instructionCount", 0), 0, 4096);
  // Before the address: a guess, since 65C02 code cannot be read backwards; three bytes an
  // instruction at most.
  if (skip < 0) {
    // An offset of -10 starts 30 bytes earlier, and the listing begins there with nothing skipped.
    at += 3 * skip;
    skip = 0;
  }
  json out = json::array();
  // The first skip instructions are decoded but not listed, because only decoding them tells where
  // the next one begins.
  for (std::int64_t n = 0; n < skip + count; ++n) {
    if (at < 0 || at >= m6502::kMemorySize) {
      if (n >= skip)
        out.push_back({{"address", hex(std::max<std::int64_t>(at, 0), 4)}, {"instruction", "??"}});
      at += 1;
      continue;
    }
    const Disassembled d = debugger->disassemble(static_cast<std::int32_t>(at));
    if (n >= skip) {
      std::string bytes;
      for (int i = 0; i < d.length; ++i) {
        std::array<char, 4> b{};
        // Only bytes after the first get a leading space, so A9 00 is shown as "A9 00". The four
        // characters hold a space, two digits and the closing zero.
        std::snprintf(b.data(), b.size(), i ? " %02X" : "%02X",
                      d.bytes[static_cast<std::size_t>(i)]);
        bytes += b.data();
      }
      json instruction{
          {"address", hex(at, 4)}, {"instructionBytes", bytes}, {"instruction", d.text}};
      if (const DebugInfo* info = debugger->debugInfo()) {
        const DebugInfo::Nearest near = info->labelAt(d.address);
        // An exact match only, so a label appears at the instruction it names and not at those
        // that follow it.
        if (near.symbol && near.offset == 0) instruction["symbol"] = near.symbol->name;
      }
      if (const int line = lineOf(d.address)) {
        instruction["line"] = line;
        instruction["location"] = sourceOf(d.address);
      }
      out.push_back(instruction);
    }
    // Done for skipped instructions as well as listed ones; otherwise the skip would stay at the
    // same address.
    at += d.length;
  }
  return {{"instructions", out}};
}

}  // namespace vorlix
