// vorlix-dap: a Debug Adapter Protocol server for ROM authors' editors, over stdin and stdout, or
// over a loopback port.
//
//   vorlix-dap [--port N]
//
// With --port it listens on 127.0.0.1:N, serves the first client that connects and ends with it.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <charconv>
#include <csignal>
#include <cstdio>
#include <string_view>

#include "DapServer.h"

namespace {

constexpr const char* kUsage =
    "usage: vorlix-dap [--port N]\n"
    "A Debug Adapter Protocol server: messages on stdin and stdout, or with --port N on the\n"
    "loopback address 127.0.0.1, port N (one client). The launch request names the ROM folder:\n"
    "  {\"romFolder\": \"...\", \"movie\": \"game.vmovie\" | \"state\": \"x.vstate\", \"seed\": "
    "1,\n"
    "   \"stopOnEntry\": true}\n";

// Serves one client and returns the status of its session, or 1 when a socket call fails before a
// session begins. Blocks in accept until somebody connects.
int serveOnPort(int port) {
  const int listener = socket(AF_INET, SOCK_STREAM, 0);
  if (listener < 0) {
    std::perror("vorlix-dap: socket");
    return 1;
  }
  const int yes = 1;
  // Without this option, bind can fail for a while after an earlier run, as long as old
  // connections on the port linger in TIME_WAIT.
  setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  // The cast loses nothing because main lets only 1 to 65535 through; htons then puts the port in
  // network byte order.
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      listen(listener, 1) != 0) {
    std::perror("vorlix-dap: 127.0.0.1");
    close(listener);
    return 1;
  }
  std::fprintf(stderr, "vorlix-dap: listening on 127.0.0.1:%d\n", port);
  const int client = accept(listener, nullptr, nullptr);
  // The accepted socket is independent of the listener, so closing it here ends listening without
  // disturbing the session.
  close(listener);
  if (client < 0) {
    std::perror("vorlix-dap: accept");
    return 1;
  }
  // A socket carries both directions, so one descriptor is passed as input and output, and is
  // closed once, after serve returns.
  vorlix::DapServer server(client, client);
  const int status = server.serve();
  close(client);
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  std::signal(SIGPIPE, SIG_IGN);  // a client gone is seen as a failed write
  if (argc == 2 && (std::string_view(argv[1]) == "--help" || std::string_view(argv[1]) == "-h")) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (argc == 3 && std::string_view(argv[1]) == "--port") {
    const std::string_view text = argv[2];
    int port = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), port);
    // Comparing end with the end of the text rejects trailing characters: "80x" parses as 80 but
    // stops at the x.
    if (error != std::errc() || end != text.data() + text.size() || port < 1 || port > 65535) {
      std::fprintf(stderr, "vorlix-dap: the port must be 1 to 65535, not '%s'\n%s", argv[2],
                   kUsage);
      return 2;
    }
    return serveOnPort(port);
  }
  // A lone "--port" without a number also ends up here, with status 2.
  if (argc != 1) {
    std::fprintf(stderr, "vorlix-dap: unknown arguments\n%s", kUsage);
    return 2;
  }
  // Stdout now carries the protocol, which is why the diagnostics in this program go to stderr.
  vorlix::DapServer server(STDIN_FILENO, STDOUT_FILENO);
  return server.serve();
}
