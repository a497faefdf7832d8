// The Debug Adapter Protocol server of vorlix-dap (DapServer.cpp): JSON messages framed by a
// Content-Length header, read from one descriptor and written to another (stdin and stdout, or a
// socket), driving the debugger over a machine that a launch request starts.
#pragma once

#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "Debugger.h"
#include "Movie.h"

namespace vorlix {

class DapServer {
 public:
  DapServer(int in, int out);
  // Answers requests until disconnect or the end of input; the exit status.
  int serve();

 private:
  using json = nlohmann::json;
  int inFd;
  int outFd;
  std::string pending;  // bytes read and not yet a whole message
  bool inputEnded = false;
  int nextSeq = 1;

  ImageSurface surface;
  std::unique_ptr<Machine> machine;
  std::unique_ptr<Debugger> debugger;
  bool running = false;
  bool configured = false;
  bool stopOnEntry = false;
  bool done = false;
  // A movie's frames, by frame from movieStart: the controls, and what comes before each.
  std::vector<MovieStep> movieSteps;
  std::size_t movieNext = 0;
  // Breakpoints by who set them: the lines of each source, instruction and data breakpoints.
  std::vector<std::pair<std::string, std::vector<int>>> sourceBreakpoints;
  std::vector<int> instructionBreakpoints;
  std::vector<int> dataBreakpoints;

  // Framing.
  std::optional<std::string> readMessage(bool block);
  void send(const json& message);
  void respond(const json& request, bool success, const json& body = json::object(),
               const std::string& message = {});
  void event(const std::string& name, const json& body = json::object());
  void output(const std::string& text, const std::string& category = "console");

  // Requests.
  void handle(const std::string& text);
  void dispatch(const json& request);
  std::optional<std::string> launch(const json& arguments);
  json setBreakpoints(const json& arguments);
  json setInstructionBreakpoints(const json& arguments);
  json dataBreakpointInfo(const json& arguments);
  json setDataBreakpoints(const json& arguments);
  json stackTrace();
  json variables(int reference);
  std::optional<std::string> setVariable(const json& arguments, json& body);
  std::optional<std::string> readMemory(const json& arguments, json& body);
  std::optional<std::string> writeMemory(const json& arguments, json& body);
  json disassemble(const json& arguments);

  // Running.
  void runSome();
  void startRunning(Goal goal);
  void stopped(const Stop& stop, const std::string& fallbackReason);
  void applyMovie();
  json sourceOf(std::int32_t address) const;
  int lineOf(std::int32_t address) const;
  BreakpointSpec specFrom(const json& breakpoint, std::int32_t first, std::int32_t last,
                          std::uint8_t accessBits) const;
};

}  // namespace vorlix
