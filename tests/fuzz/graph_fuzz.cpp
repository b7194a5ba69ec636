// Graph files: any bytes opened as a graph, which keeps what it can read
// (objects of classes it cannot make as they are stored), drawn in a frame in
// every look; a graph stored and read again stores the same bytes.
#include "tests/fuzz/GraphFrame.hpp"

TAVLIN_FUZZ_TARGET(data, size) {
  GraphFrame::Begin();
  FuzzHarness::HostFile("Fuzz.Graph", data, size);
  auto* G = new Graphics::GraphDesc();
  Graphics::Open(G, "Fuzz.Graph");
  GraphFrame::Show(G);
  GraphFrame::Show(G, 300, -200);
  const std::string once = GraphFrame::Stored(G);
  if (once.empty()) return;  // more fonts, libraries or classes than a file can name
  FuzzHarness::HostFile("Again.Graph", reinterpret_cast<const uint8_t*>(once.data()), once.size());
  auto* H = new Graphics::GraphDesc();
  Graphics::Open(H, "Again.Graph");
  if (GraphFrame::Stored(H) != once) std::abort();
}
