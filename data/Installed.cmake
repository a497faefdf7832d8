# Run at install time (data/CMakeLists.txt): the desktop entry, the metadata and the manual page
# made for the prefix of that install, with its paths written as each format reads them, whatever
# they hold (spaces, quotes, backslashes, a long path).

# An argument of a desktop entry's Exec line: quoted as the Desktop Entry rules ask when it holds
# a reserved character, then escaped as any string value of the file is.
function(vorlix_exec_argument out value)
  set(quoted "${value}")
  if(quoted MATCHES "[] \t\n\"'\\\\><~|&;$*?#()`[]")
    string(REPLACE "\\" "\\\\" quoted "${quoted}")
    string(REPLACE "\"" "\\\"" quoted "${quoted}")
    string(REPLACE "`" "\\`" quoted "${quoted}")
    string(REPLACE "$" "\\$" quoted "${quoted}")
    set(quoted "\"${quoted}\"")
  endif()
  string(REPLACE "%" "%%" quoted "${quoted}")
  string(REPLACE "\\" "\\\\" quoted "${quoted}")
  set(${out} "${quoted}" PARENT_SCOPE)
endfunction()

# A string value of a desktop entry (TryExec's path): only the backslash is escaped.
function(vorlix_desktop_string out value)
  string(REPLACE "\\" "\\\\" escaped "${value}")
  set(${out} "${escaped}" PARENT_SCOPE)
endfunction()

# A path in the manual page's running text: troff's escape character written as such, hyphens as
# minus signs (so that a copied path is the path), and a break allowed after every slash, so that
# a long path wraps where it reads right instead of overrunning the line.
function(vorlix_man_path out value)
  string(REPLACE "\\" "\\e" text "${value}")
  string(REPLACE "\"" "\\(dq" text "${text}")
  string(REPLACE "-" "\\-" text "${text}")
  string(REPLACE "/" "/\\:" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# A path as a shell command of the manual's examples takes it: in single quotes when it holds
# anything but letters, digits and / . _ - +, then as troff text.
function(vorlix_man_shell_path out value)
  set(word "${value}")
  if(NOT word MATCHES "^[A-Za-z0-9/._+-]+$")
    string(REPLACE "'" "'\\''" word "${word}")
    set(word "'${word}'")
  endif()
  string(REPLACE "\\" "\\e" word "${word}")
  string(REPLACE "-" "\\-" word "${word}")
  string(REPLACE "'" "\\(aq" word "${word}")
  set(${out} "${word}" PARENT_SCOPE)
endfunction()

vorlix_desktop_string(VORLIX_TRYEXEC "${VORLIX_BINDIR}/vorlix")
vorlix_exec_argument(exec_program "${VORLIX_BINDIR}/vorlix")
vorlix_exec_argument(exec_demo "${VORLIX_ROMS}/demo")
set(VORLIX_EXEC "${exec_program} --real-time --frame-skip 1 ${exec_demo}")
vorlix_man_path(VORLIX_MAN_ROMS "${VORLIX_ROMS}")
vorlix_man_shell_path(VORLIX_MAN_DEMO "${VORLIX_ROMS}/demo")
vorlix_man_shell_path(VORLIX_MAN_SELFTEST "${VORLIX_ROMS}/selftest")

# The home page and the screenshot only where an address is given: a validator that checks links
# would fail on a placeholder.
set(VORLIX_WEB_LINKS "")
if(NOT VORLIX_WEBSITE STREQUAL "")
  string(CONCAT VORLIX_WEB_LINKS
    "  <url type=\"homepage\">${VORLIX_WEBSITE}</url>\n"
    "  <screenshots>\n"
    "    <screenshot type=\"default\">\n"
    "      <caption>NEBULA PATROL in play</caption>\n"
    "      <image type=\"source\" width=\"240\" height=\"256\">"
    "${VORLIX_WEBSITE}/docs/screenshot-f12.png</image>\n"
    "    </screenshot>\n"
    "  </screenshots>\n")
endif()

configure_file("${VORLIX_DATA_SOURCE}/vorlix.desktop.in" "${VORLIX_MADE}/${VORLIX_APP_ID}.desktop" @ONLY)
configure_file("${VORLIX_DATA_SOURCE}/vorlix.metainfo.xml.in"
               "${VORLIX_MADE}/${VORLIX_APP_ID}.metainfo.xml" @ONLY)
configure_file("${VORLIX_DATA_SOURCE}/vorlix.6.in" "${VORLIX_MADE}/vorlix.6" @ONLY)
