// Any text through the link parser and, when it parses, through the configuration
// document and its written form; every input also through the query decoder.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "json/json.hpp"
#include "vpn/singbox_config.hpp"
#include "vpn/vless_link.hpp"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

// Text with no % and no + must come back borrowed, pointing at the input's own bytes with its
// length, so nothing is copied.
void check_decode(std::string_view in) {
  const auto out = qv::decode_query_value(in);
  if (in.find_first_of("%+") == std::string_view::npos) {
    check(out.has_value() && out->borrowed() && out->view().data() == in.data() && out->view().size() == in.size());
    return;
  }
  // Text with escapes may be rejected; only accepted output is checked.
  if (!out) return;
  check(!out->borrowed());
  // Decoding never lengthens: "%41" takes three bytes to one, and + becomes one space.
  check(out->view().size() <= in.size());
  check(qv::is_valid_utf8(out->view()));
  // With plus signs and no %, decoding is exactly plus to space: "a+b" gives "a b".
  if (in.find('%') == std::string_view::npos) {
    std::string spaced(in);
    for (char& c : spaced)
      if (c == '+') c = ' ';
    check(out->view() == spaced);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  check_decode(text);

  const auto link = qv::parse_vless_link(text);
  if (!link) {
    const auto& e = link.error();
    // A failed parse may give only one of these four error texts.
    check(e == "not a vless:// link" || e == "missing @ in vless link" || e == "missing port in vless link" ||
          e == "invalid port in vless link");
    return 0;
  }
  // A link with a host must carry a non-empty sni; only a link with an empty host may have an
  // empty sni.
  check(!link->sni.empty() || link->host.empty());
  check(!link->fp.empty() && !link->network.empty());
  const auto document = qv::build_engine_config(*link);
  const auto written = qv::write_json_pretty(document);
  // The written document must be a JSON object that reads back.
  check(!written.empty() && written.front() == '{' && written.back() == '}');
  check(qv::read_json(written).has_value());
  return 0;
}
