// fluviasrc as an application uses it.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "Pipeline.h"
#include "Taken.h"
#include "tests/support/Behaviours.h"
#include "tests/support/FaultServer.h"
#include "tests/support/HttpProbes.h"
#include "tests/support/Pattern.h"
#include "tests/support/TestFiles.h"
#include "tests/support/Watchdog.h"

namespace {

using support::FaultServer;

// A wait inside the library ends with its own time limit, after at least ten seconds.
constexpr double kNoWait = 8;

std::string source(const std::string& location) {
  return "fluviasrc name=source location=" + location + " ";
}

// Returns how often a resource was opened: its first request has no range.
int openings(const FaultServer& server, const std::string& path) {
  const std::vector<std::string> ranges = server.ranges(path);
  return static_cast<int>(std::count(ranges.begin(), ranges.end(), ""));
}

TEST(FluviaSrc, PushesAFileWhole) {
  const support::TemporaryFolder folder;
  Taken taken;
  Pipeline pipeline(source(folder.makePattern("file", 1234567)) + "! fakesink name=sink");
  taken.watch(pipeline);
  pipeline.set(GST_STATE_PLAYING);
  ASSERT_TRUE(pipeline.waitFor(GST_MESSAGE_EOS)) << pipeline.error();
  EXPECT_EQ(taken.bytes, 1234567);
  EXPECT_EQ(taken.wrong, 0);
}

// A demuxer queries the source before it starts it, and then pulls.
TEST(FluviaSrc, LetsItselfBePulledWhereTheResourceSeeks) {
  FaultServer server;
  server.on("/film", support::serveRanges(1000000));
  const Pipeline pipeline(source(server.url("/film")) + "! fakesink");
  gst_element_set_state(pipeline.inside("source"), GST_STATE_READY);
  GstPad* pad = gst_element_get_static_pad(pipeline.inside("source"), "src");
  GstQuery* query = gst_query_new_scheduling();
  EXPECT_TRUE(gst_pad_query(pad, query));
  EXPECT_TRUE(gst_query_has_scheduling_mode_with_flags(query, GST_PAD_MODE_PULL,
                                                       GST_SCHEDULING_FLAG_SEEKABLE));
  gst_query_unref(query);
  ASSERT_TRUE(gst_pad_activate_mode(pad, GST_PAD_MODE_PULL, TRUE));
  for (const guint64 offset : {0ULL, 900000ULL, 123456ULL, 999990ULL}) {
    GstBuffer* buffer = nullptr;
    ASSERT_EQ(gst_pad_get_range(pad, offset, 5000, &buffer), GST_FLOW_OK) << offset;
    EXPECT_EQ(gst_buffer_get_size(buffer), offset == 999990 ? 10u : 5000u);
    GstMapInfo map;
    ASSERT_TRUE(gst_buffer_map(buffer, &map, GST_MAP_READ));
    EXPECT_EQ(support::firstDifference(offset, map.data, map.size), -1) << offset;
    gst_buffer_unmap(buffer, &map);
    gst_buffer_unref(buffer);
  }
  EXPECT_EQ(openings(server, "/film"), 1) << "asking has not opened it twice";
  gst_pad_activate_mode(pad, GST_PAD_MODE_PULL, FALSE);
  gst_object_unref(pad);
}

// A picture that ends within a piece does not wait for the piece's end.
TEST(FluviaSrc, PushesWhatHasArrived) {
  FaultServer server;
  server.on("/stalls", support::stallAfter(5000000, 30000));
  Taken taken;
  Pipeline pipeline(source(server.url("/stalls")) + "! fakesink name=sink");
  taken.watch(pipeline);
  pipeline.set(GST_STATE_PLAYING);
  EXPECT_TRUE(support::eventually([&] { return taken.bytes > 30000 - 4096; })) << taken.bytes;
  EXPECT_EQ(taken.wrong, 0);
}

// And fast data comes in large pieces, a moment later.
TEST(FluviaSrc, PushesLargePiecesOnceItRuns) {
  FaultServer server;
  server.on("/film", support::serveRanges(8000000));
  Pipeline pipeline(source(server.url("/film")) + "! fakesink name=sink");
  std::atomic<int> pieces{0};
  g_object_set(pipeline.inside("sink"), "signal-handoffs", TRUE, nullptr);
  g_signal_connect(
      pipeline.inside("sink"), "handoff",
      G_CALLBACK(+[](GstElement*, GstBuffer*, GstPad*, std::atomic<int>* count) { ++*count; }),
      &pieces);
  pipeline.set(GST_STATE_PLAYING);
  ASSERT_TRUE(pipeline.waitFor(GST_MESSAGE_EOS)) << pipeline.error();
  // 107 of 64 KiB after the first mebibyte; before it, one for each growth by a sixteenth.
  EXPECT_LE(pieces, 107 + 90);
}

TEST(FluviaSrc, PushesAStreamThatCannotSeek) {
  FaultServer server;
  server.on("/live", support::serveChunked(700000));
  Taken taken;
  Pipeline pipeline(source(server.url("/live")) + "! fakesink name=sink");
  taken.watch(pipeline);
  pipeline.set(GST_STATE_PLAYING);
  ASSERT_TRUE(pipeline.waitFor(GST_MESSAGE_EOS)) << pipeline.error();
  EXPECT_EQ(taken.bytes, 700000);
  EXPECT_EQ(taken.wrong, 0);
  EXPECT_FALSE(pipeline.seekByte(0)) << "and says that it cannot seek";
}

// In whatever way a server omits the length; also if the element learns it late.
TEST(FluviaSrc, SaysThatAStreamWithoutALengthCannotSeek) {
  FaultServer server;
  server.on("/chunked", support::serveChunked(700000));
  server.on("/close", support::serveUntilClose(700000));
  server.on("/icy", support::serveIcy(700000));
  for (const char* const path : {"/chunked", "/close", "/icy"}) {
    for (const char* const wait : {"0", "20000"}) {
      SCOPED_TRACE(std::string(path) + " with startup-wait=" + wait);
      Taken taken;
      Pipeline pipeline(source(server.url(path)) + "startup-wait=" + wait +
                        " ! fakesink name=sink");
      taken.watch(pipeline);
      pipeline.set(GST_STATE_PAUSED);
      ASSERT_TRUE(pipeline.waitFor(GST_MESSAGE_ASYNC_DONE)) << pipeline.error();
      GstQuery* query = gst_query_new_seeking(GST_FORMAT_BYTES);
      gboolean seekable = TRUE;
      ASSERT_TRUE(gst_element_query(pipeline.inside("source"), query));
      gst_query_parse_seeking(query, nullptr, &seekable, nullptr, nullptr);
      gst_query_unref(query);
      EXPECT_FALSE(seekable);
      EXPECT_FALSE(pipeline.seekByte(100000));
      pipeline.set(GST_STATE_PLAYING);
      ASSERT_TRUE(pipeline.waitFor(GST_MESSAGE_EOS)) << pipeline.error();
      EXPECT_EQ(taken.bytes, 700000);
      EXPECT_EQ(taken.wrong, 0);
    }
  }
}

TEST(FluviaSrc, NoStateChangeWaitsForASilentServer) {
  FaultServer server;
  server.on("/silent", support::staySilent());
  double waited = 0;
  {
    Pipeline pipeline(source(server.url("/silent")) + "! fakesink name=sink");
    const support::Stopwatch watch;
    EXPECT_EQ(pipeline.set(GST_STATE_PAUSED), GST_STATE_CHANGE_ASYNC);
    ASSERT_TRUE(server.waitForRequests("/silent", 1));
    EXPECT_NE(pipeline.set(GST_STATE_READY), GST_STATE_CHANGE_FAILURE);
    EXPECT_EQ(pipeline.set(GST_STATE_PLAYING), GST_STATE_CHANGE_ASYNC);
    EXPECT_EQ(pipeline.set(GST_STATE_NULL), GST_STATE_CHANGE_SUCCESS);
    waited = watch.seconds();
  }
  EXPECT_LT(waited, kNoWait);
}

// Plays the server's /film to its end.
void playOnce(const FaultServer& server, int startupWait) {
  Taken taken;
  Pipeline pipeline(source(server.url("/film")) + "startup-wait=" + std::to_string(startupWait) +
                    " ! fakesink name=sink");
  taken.watch(pipeline);
  pipeline.set(GST_STATE_PLAYING);
  EXPECT_TRUE(pipeline.waitFor(GST_MESSAGE_EOS, 20)) << pipeline.error();
  EXPECT_EQ(taken.bytes, 300000);
  EXPECT_EQ(taken.wrong, 0);
}

class FluviaSrcStartsAndStops : public ::testing::TestWithParam<int> {};

// A stop may come before the source was opened, while it waits for the previous one's close, or
// later.
TEST_P(FluviaSrcStartsAndStops, LeaveNothingBehindAndTheNameAlive) {
  FaultServer server;
  server.on("/film", support::serveRanges(300000));
  playOnce(server, GetParam());
  ASSERT_TRUE(server.waitUntilIdle());
  const int threadsBefore = support::threadCount();
  const int descriptorsBefore = support::descriptorCount();
  {
    Pipeline pipeline(source(server.url("/film")) + "startup-wait=" + std::to_string(GetParam()) +
                      " ! fakesink");
    for (int i = 0; i < 100; ++i) {
      pipeline.set(i % 2 == 0 ? GST_STATE_PAUSED : GST_STATE_PLAYING);
      ASSERT_EQ(pipeline.set(GST_STATE_NULL), GST_STATE_CHANGE_SUCCESS);
    }
  }
  playOnce(server, GetParam());
  EXPECT_TRUE(support::eventually([&] {
    return support::threadCount() <= threadsBefore + kThreadsKept;
  })) << support::threadCount()
      << " threads after " << threadsBefore;
  EXPECT_TRUE(support::eventually([&] { return support::descriptorCount() <= descriptorsBefore; }))
      << support::descriptorCount() << " descriptors after " << descriptorsBefore;
}

INSTANTIATE_TEST_SUITE_P(Waits, FluviaSrcStartsAndStops, ::testing::Values(0, 1, 5, 1000));

// Serves count bytes, or no byte of the response for -1, then waits for goOn.
support::Behaviour waitAfter(long long size, long long count, const std::atomic<bool>* goOn) {
  return [=](support::Exchange& exchange) {
    long long first = 0;
    long long last = -1;
    exchange.request().range(&first, &last);
    const auto sendHead = [&] {
      return exchange.send(
          "HTTP/1.1 " + std::string(first > 0 ? "206 Partial Content" : "200 OK") +
          "\r\nAccept-Ranges: bytes\r\nContent-Length: " + std::to_string(size - first) +
          (first > 0 ? "\r\nContent-Range: bytes " + std::to_string(first) + "-" +
                           std::to_string(size - 1) + "/" + std::to_string(size)
                     : "") +
          "\r\n\r\n");
    };
    const long long early = std::max(0LL, std::min(count, size) - first);
    if (count >= 0 && (!sendHead() || !exchange.sendPattern(first, early))) return;
    while (!*goOn) {
      if (!exchange.pause(5)) return;
    }
    if (count < 0 && !sendHead()) return;
    exchange.sendPattern(first + early, size - first - early);
  };
}

class FluviaSrcTwoElements : public ::testing::TestWithParam<int> {};

// Both wait for the same bytes, in the middle or at the beginning.
TEST_P(FluviaSrcTwoElements, OneIsDestroyedWhileTheOthersReadWaits) {
  std::atomic<bool> goOn{false};
  FaultServer server;
  server.on("/film", waitAfter(1000000, GetParam(), &goOn));
  const std::string description = source(server.url("/film")) + "! fakesink name=sink sync=false";
  Taken taken[2];
  Pipeline second(description);
  taken[1].watch(second);
  double waited = 0;
  {
    Pipeline first(description);
    taken[0].watch(first);
    first.set(GST_STATE_PLAYING);
    ASSERT_TRUE(server.waitForRequests("/film", 1));
    second.set(GST_STATE_PLAYING);
    const long long held = std::max(0, GetParam()) / 65536 * 65536;
    // The read that waits for the server has its turn; the other one waits for the turn or for
    // bytes.
    ASSERT_TRUE(support::eventually(
        [&] { return std::max(taken[0].bytes.load(), taken[1].bytes.load()) >= held; }));
    const support::Stopwatch watch;
    first.set(GST_STATE_NULL);
    waited = watch.seconds();
  }
  EXPECT_LT(waited, kNoWait);
  goOn = true;
  ASSERT_TRUE(second.waitFor(GST_MESSAGE_EOS)) << second.error();
  EXPECT_EQ(taken[1].bytes, 1000000);
  EXPECT_EQ(taken[1].wrong, 0);
}

INSTANTIATE_TEST_SUITE_P(Waits, FluviaSrcTwoElements, ::testing::Values(-1, 300000));

TEST(FluviaSrc, FlushingSeekEndsAReadThatWaits) {
  FaultServer server;
  server.on("/stalls", support::stallAfter(5000000, 300000));
  Taken taken;
  Pipeline pipeline(source(server.url("/stalls")) + "! fakesink name=sink");
  taken.watch(pipeline);
  pipeline.set(GST_STATE_PLAYING);
  ASSERT_TRUE(support::eventually([&] { return taken.bytes >= 262144; }));
  const support::Stopwatch watch;
  EXPECT_TRUE(pipeline.seekByte(0));
  ASSERT_TRUE(support::eventually([&] { return taken.bytes >= 2 * 262144; }))
      << "what is held is played again";
  pipeline.set(GST_STATE_NULL);
  EXPECT_LT(watch.seconds(), kNoWait);
  EXPECT_EQ(taken.wrong, 0);
}

GstPadProbeReturn countFlushes(GstPad*, GstPadProbeInfo* info, gpointer count) {
  if (GST_EVENT_TYPE(GST_PAD_PROBE_INFO_EVENT(info)) == GST_EVENT_FLUSH_STOP) {
    ++*static_cast<std::atomic<int>*>(count);
  }
  return GST_PAD_PROBE_OK;
}

// One for each sink of a pipeline; a demuxer that passes both on would end up at the key frame.
TEST(FluviaSrc, SeekThatComesTwiceIsDoneOnce) {
  FaultServer server;
  server.on("/film", support::serveRanges(3000000));
  Taken taken;
  Pipeline pipeline(source(server.url("/film")) + "! fakesink name=sink");
  taken.watch(pipeline);
  pipeline.set(GST_STATE_PAUSED);
  ASSERT_TRUE(pipeline.waitFor(GST_MESSAGE_ASYNC_DONE)) << pipeline.error();
  std::atomic<int> flushes{0};
  GstPad* pad = gst_element_get_static_pad(pipeline.inside("sink"), "sink");
  gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_EVENT_FLUSH, countFlushes, &flushes, nullptr);
  const auto seekTo = [&](gint64 offset, guint32 number) {
    GstEvent* seek = gst_event_new_seek(1.0, GST_FORMAT_BYTES, GST_SEEK_FLAG_FLUSH,
                                        GST_SEEK_TYPE_SET, offset, GST_SEEK_TYPE_NONE, -1);
    gst_event_set_seqnum(seek, number);
    return gst_pad_push_event(pad, seek) != 0;
  };
  const guint32 number = gst_util_seqnum_next();
  EXPECT_TRUE(seekTo(100000, number));
  EXPECT_TRUE(seekTo(100000, number));
  EXPECT_EQ(flushes, 1);
  EXPECT_TRUE(seekTo(200000, number)) << "to its index, and then to the target";
  EXPECT_EQ(flushes, 2);
  EXPECT_TRUE(seekTo(200000, gst_util_seqnum_next())) << "another seek to the same place";
  EXPECT_EQ(flushes, 3);
  gst_object_unref(pad);
}

TEST(FluviaSrc, ErrorsSayWhatIsWrong) {
  FaultServer server;
  for (const int status : {401, 403, 407, 500}) {
    server.on("/" + std::to_string(status), support::answerStatus(status));
  }
  const struct {
    std::string location;
    int code;
    const char* text;
  } cases[] = {
      {server.url("/missing"), GST_RESOURCE_ERROR_NOT_FOUND, "answered 404"},
      {server.url("/401"), GST_RESOURCE_ERROR_NOT_AUTHORIZED, "answered 401"},
      {server.url("/403"), GST_RESOURCE_ERROR_NOT_AUTHORIZED, "answered 403"},
      {server.url("/407"), GST_RESOURCE_ERROR_NOT_AUTHORIZED, "answered 407"},
      {server.url("/500"), GST_RESOURCE_ERROR_OPEN_READ, "answered 500"},
      {"/nowhere/film.ts", GST_RESOURCE_ERROR_NOT_FOUND, "No such file"},
  };
  for (const auto& each : cases) {
    Pipeline pipeline(source(each.location) + "reopen=0 ! fakesink");
    pipeline.set(GST_STATE_PLAYING);
    EXPECT_FALSE(pipeline.waitFor(GST_MESSAGE_EOS)) << each.location;
    EXPECT_EQ(pipeline.errorCode(), each.code) << pipeline.error();
    EXPECT_NE(pipeline.error().find(each.text), std::string::npos) << pipeline.error();
  }
}

// The demuxers of adaptive streams depend on the status.
TEST(FluviaSrc, ErrorsCarryTheStatusOfTheServer) {
  FaultServer server;
  Pipeline pipeline(source(server.url("/missing")) + "! fakesink");
  pipeline.set(GST_STATE_PLAYING);
  GstBus* bus = gst_element_get_bus(pipeline.element());
  GstMessage* message = gst_bus_timed_pop_filtered(bus, 30 * GST_SECOND, GST_MESSAGE_ERROR);
  gst_object_unref(bus);
  ASSERT_NE(message, nullptr);
  const GstStructure* details = nullptr;
  gst_message_parse_error_details(message, &details);
  guint status = 0;
  ASSERT_NE(details, nullptr);
  EXPECT_TRUE(gst_structure_get_uint(details, "http-status-code", &status));
  EXPECT_EQ(status, 404u);
  gst_message_unref(message);
}

// All texts of an error message.
std::string wholeError(Pipeline* pipeline) {
  GstBus* bus = gst_element_get_bus(pipeline->element());
  GstMessage* message = gst_bus_timed_pop_filtered(bus, 30 * GST_SECOND, GST_MESSAGE_ERROR);
  gst_object_unref(bus);
  if (message == nullptr) return "";
  GError* error = nullptr;
  gchar* debug = nullptr;
  gst_message_parse_error(message, &error, &debug);
  const std::string text = std::string(error->message) + "\n" + (debug == nullptr ? "" : debug);
  g_error_free(error);
  g_free(debug);
  gst_message_unref(message);
  return text;
}

TEST(FluviaSrc, ErrorsKeepThePasswordOfAUrlToThemselves) {
  FaultServer server;
  const std::string host = "127.0.0.1:" + std::to_string(server.port());
  for (const std::string& location :
       {"http://me:secret@" + host + "/missing", "fluvia+http://me:secret@" + host + "/missing",
        std::string("http://me:sec/secret@127.0.0.1/film"),
        std::string("ftp://me:secret@127.0.0.1/film")}) {
    Pipeline pipeline(source(location) + "reopen=0 ! fakesink");
    pipeline.set(GST_STATE_PLAYING);
    const std::string error = wholeError(&pipeline);
    EXPECT_NE(error, "") << location;
    EXPECT_EQ(error.find("secret"), std::string::npos) << error;
  }
  GError* error = nullptr;
  const Pipeline pipeline("fluviasrc name=source ! fakesink");
  EXPECT_FALSE(gst_uri_handler_set_uri(GST_URI_HANDLER(pipeline.inside("source")),
                                       "fluvia+ftp://me:secret@host/", &error));
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(std::string(error->message).find("secret"), std::string::npos) << error->message;
  g_error_free(error);
}

// Users copy addresses from playbin's command line.
TEST(FluviaSrc, LocationMayBeAUriOfItsOwn) {
  const support::TemporaryFolder folder;
  const std::string file = folder.makePattern("a film", 300000);
  FaultServer server;
  server.on("/film", support::serveRanges(300000));
  for (const std::string& location :
       {"fluvia+" + server.url("/film"), "FLUVIA+HTTP" + server.url("/film").substr(4),
        "fluvia+file://" + file.substr(0, file.size() - 6) + "a%20film"}) {
    Taken taken;
    Pipeline pipeline(source(location) + "! fakesink name=sink");
    taken.watch(pipeline);
    pipeline.set(GST_STATE_PLAYING);
    EXPECT_TRUE(pipeline.waitFor(GST_MESSAGE_EOS)) << location << ": " << pipeline.error();
    EXPECT_EQ(taken.bytes, 300000) << location;
    EXPECT_EQ(taken.wrong, 0) << location;
    gchar* uri = gst_uri_handler_get_uri(GST_URI_HANDLER(pipeline.inside("source")));
    EXPECT_STRCASEEQ(uri, location.c_str());
    g_free(uri);
  }
}

// The fields of an outage message of the element; null if none comes.
struct OutageMessage {
  bool waiting = false;
  std::string reason;
  int milliseconds = -1;
  gint64 offset = -1;
};

std::unique_ptr<OutageMessage> nextOutage(Pipeline* pipeline) {
  GstBus* bus = gst_element_get_bus(pipeline->element());
  GstMessage* message = gst_bus_timed_pop_filtered(
      bus, 30 * GST_SECOND,
      static_cast<GstMessageType>(GST_MESSAGE_ELEMENT | GST_MESSAGE_ERROR | GST_MESSAGE_EOS));
  gst_object_unref(bus);
  if (message == nullptr) return nullptr;
  std::unique_ptr<OutageMessage> told;
  const GstStructure* structure = gst_message_get_structure(message);
  if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ELEMENT &&
      gst_structure_has_name(structure, "fluviasrc-outage")) {
    told = std::make_unique<OutageMessage>();
    gboolean waiting = FALSE;
    gst_structure_get(structure, "waiting", G_TYPE_BOOLEAN, &waiting, "offset", G_TYPE_INT64,
                      &told->offset, nullptr);
    told->waiting = waiting != FALSE;
    gst_structure_get_int(structure, "milliseconds", &told->milliseconds);
    const char* reason = gst_structure_get_string(structure, "reason");
    told->reason = reason == nullptr ? "" : reason;
  }
  gst_message_unref(message);
  return told;
}

// A server that is away for a moment, and the element's messages about it.
TEST(FluviaSrc, OutlivesAnOutageAndTellsOfIt) {
  auto server = std::make_unique<FaultServer>();
  const int port = server->port();
  server->on("/film", support::dropAfter(3000000, 1000000));
  Taken taken;
  Pipeline pipeline(source(server->url("/film")) + "buffer-size=262144 ! fakesink name=sink");
  taken.watch(pipeline);
  pipeline.set(GST_STATE_PAUSED);
  ASSERT_TRUE(pipeline.waitFor(GST_MESSAGE_ASYNC_DONE)) << pipeline.error();
  server.reset();
  pipeline.set(GST_STATE_PLAYING);
  auto told = nextOutage(&pipeline);
  ASSERT_NE(told, nullptr);
  EXPECT_TRUE(told->waiting);
  EXPECT_EQ(told->reason, "the server refuses the connection");
  EXPECT_EQ(told->milliseconds, 0);
  const gint64 offset = told->offset;
  told = nextOutage(&pipeline);
  ASSERT_NE(told, nullptr);
  EXPECT_EQ(told->milliseconds, 500);
  server = std::make_unique<FaultServer>(port);
  server->on("/film", support::serveRanges(3000000));
  while (told != nullptr && told->waiting) told = nextOutage(&pipeline);
  ASSERT_NE(told, nullptr) << "it says when it goes on";
  EXPECT_EQ(told->offset, offset);
  ASSERT_TRUE(pipeline.waitFor(GST_MESSAGE_EOS)) << pipeline.error();
  EXPECT_EQ(taken.bytes, 3000000);
  EXPECT_EQ(taken.wrong, 0);
}

// None of them waits for the server or for the next try. Takes the fastest of a few.
TEST(FluviaSrc, FlushAndStateChangeEndTheWaitOfAnOutage) {
  double flush = 1e9;
  double stop = 1e9;
  for (int i = 0; i < 5 && (flush >= 0.05 || stop >= 0.05); ++i) {
    auto server = std::make_unique<FaultServer>();
    // A part must not be on its way yet when the server goes.
    server->on("/film", support::dropAfter(3000000, 1000000));
    Taken taken;
    Pipeline pipeline(source(server->url("/film")) + "buffer-size=262144 ! fakesink name=sink");
    taken.watch(pipeline);
    pipeline.set(GST_STATE_PAUSED);
    ASSERT_TRUE(pipeline.waitFor(GST_MESSAGE_ASYNC_DONE)) << pipeline.error();
    server.reset();
    pipeline.set(GST_STATE_PLAYING);
    for (int tries = 0; tries < 3; ++tries) ASSERT_NE(nextOutage(&pipeline), nullptr);
    support::Stopwatch watch;
    EXPECT_TRUE(pipeline.seekByte(100000));
    flush = std::min(flush, watch.seconds());
    for (int tries = 0; tries < 3; ++tries) ASSERT_NE(nextOutage(&pipeline), nullptr);
    watch = support::Stopwatch();
    pipeline.set(GST_STATE_NULL);
    stop = std::min(stop, watch.seconds());
    EXPECT_EQ(taken.wrong, 0);
  }
  EXPECT_LT(flush, 0.05);
  EXPECT_LT(stop, 0.05);
}

TEST(FluviaSrc, TimeOutIsAnErrorOfReading) {
  FaultServer server;
  server.on("/stalls",
            support::inTurn({support::stallAfter(5000000, 100000), support::staySilent()}));
  Pipeline pipeline(source(server.url("/stalls")) + "feature-flag=1 reopen=0 ! fakesink");
  pipeline.set(GST_STATE_PLAYING);
  EXPECT_FALSE(pipeline.waitFor(GST_MESSAGE_EOS));
  EXPECT_EQ(pipeline.errorCode(), GST_RESOURCE_ERROR_READ) << pipeline.error();
}

TEST(FluviaSrc, CertificatesAreCheckedOnceAuthoritiesAreNamed) {
  const support::TestCertificate own;
  const support::TestCertificate other;
  FaultServer server(own.certificate(), own.key());
  server.on("/film", support::serveRanges(100000));
  Pipeline good(source(server.url("/film")) + "ca=" + own.certificate() + " ! fakesink");
  good.set(GST_STATE_PLAYING);
  EXPECT_TRUE(good.waitFor(GST_MESSAGE_EOS)) << good.error();
  good.set(GST_STATE_NULL);
  Pipeline bad(source(server.url("/film")) + "ca=" + other.certificate() + " ! fakesink");
  bad.set(GST_STATE_PLAYING);
  EXPECT_FALSE(bad.waitFor(GST_MESSAGE_EOS));
}

// The element declares all of them changeable there.
TEST(FluviaSrc, PropertiesSetInReadyHoldFromTheNextStartOn) {
  FaultServer server;
  server.on("/film", support::serveRanges(300000));
  Pipeline pipeline(source(server.url("/film")) + "! fakesink");
  GstElement* element = pipeline.inside("source");
  const struct {
    const char* name;
    const char* value;
  } settings[] = {{"cookie", "a=b"},
                  {"user-agent", "player/2"},
                  {"speed-cap", "9000000"},
                  {"buffer-size", "131072"},
                  {"feature-flag", "1"},
                  {"reopen", "30"},
                  {"buffering-messages", "true"},
                  {"ca", "/nowhere"},
                  {"proxy", "http://127.0.0.1:1"}};
  int opened = 0;
  for (const auto& each : settings) {
    pipeline.set(GST_STATE_PLAYING);
    ASSERT_TRUE(pipeline.waitFor(GST_MESSAGE_EOS)) << pipeline.error();
    ASSERT_GT(openings(server, "/film"), opened) << "not opened anew before " << each.name;
    opened = openings(server, "/film");
    pipeline.set(GST_STATE_READY);
    gst_util_set_object_arg(G_OBJECT(element), each.name, each.value);
  }
  const std::vector<support::Request> requests = server.requests("/film");
  EXPECT_EQ(requests.at(1).header("Cookie"), "a=b");
  EXPECT_EQ(requests.at(2).header("User-Agent"), "player/2");
  pipeline.set(GST_STATE_PLAYING);
  EXPECT_TRUE(pipeline.waitFor(GST_MESSAGE_EOS)) << pipeline.error();
  EXPECT_GT(openings(server, "/film"), opened) << "not opened anew for the proxy";
}

TEST(FluviaSrc, IsNotOpenedAnewInReadyWithoutNeed) {
  FaultServer server;
  server.on("/film", support::serveRanges(300000));
  Pipeline pipeline(source(server.url("/film")) + "! fakesink");
  for (int i = 0; i < 3; ++i) {
    pipeline.set(GST_STATE_PLAYING);
    ASSERT_TRUE(pipeline.waitFor(GST_MESSAGE_EOS)) << pipeline.error();
    pipeline.set(GST_STATE_READY);
    g_object_set(pipeline.inside("source"), "cookie", "same=1", "startup-wait", 500 + i, nullptr);
  }
  EXPECT_EQ(openings(server, "/film"), 2) << "once without the cookie, once with it";
}

std::string factoryOf(const std::string& uri, std::string* location) {
  GstElement* made = gst_element_make_from_uri(GST_URI_SRC, uri.c_str(), nullptr, nullptr);
  if (made == nullptr) return "";
  const std::string name = GST_OBJECT_NAME(gst_element_get_factory(made));
  if (name == "fluviasrc") {
    char* text = nullptr;
    g_object_get(made, "location", &text, nullptr);
    *location = text == nullptr ? "" : text;
    g_free(text);
  }
  gst_object_unref(gst_object_ref_sink(made));
  return name;
}

TEST(FluviaSrc, TakesItsOwnUrisAndNoOthers) {
  const Pipeline loaded("fakesrc ! fakesink");
  std::string location;
  EXPECT_EQ(factoryOf("fluvia+http://a/b?c=d", &location), "fluviasrc");
  EXPECT_EQ(location, "http://a/b?c=d");
  EXPECT_EQ(factoryOf("fluvia+https://a:8/b", &location), "fluviasrc");
  EXPECT_EQ(location, "https://a:8/b");
  EXPECT_EQ(factoryOf("fluvia+file:///tmp/a%20film.ts", &location), "fluviasrc");
  EXPECT_EQ(location, "/tmp/a film.ts");
  EXPECT_NE(factoryOf("http://a/b", &location), "fluviasrc");
  EXPECT_NE(factoryOf("file:///tmp/a", &location), "fluviasrc");
}

TEST(FluviaSrc, TakesPlainHttpWhenItsRankIsRaised) {
  const Pipeline loaded("fakesrc ! fakesink");
  GstPluginFeature* feature = gst_registry_lookup_feature(gst_registry_get(), "fluviasrc");
  ASSERT_NE(feature, nullptr);
  gst_plugin_feature_set_rank(feature, GST_RANK_PRIMARY + 1);
  std::string location;
  EXPECT_EQ(factoryOf("http://a/b", &location), "fluviasrc");
  EXPECT_EQ(location, "http://a/b");
  gst_plugin_feature_set_rank(feature, GST_RANK_NONE);
  gst_object_unref(feature);
}

// Pushed demuxers treat a source without a length as one that cannot seek.
TEST(FluviaSrc, TellsItsSizeWhenItIsKnownAfterTheStart) {
  std::atomic<bool> goOn{false};
  FaultServer server;
  server.on("/film", [&goOn](support::Exchange& exchange) {
    while (!goOn && exchange.pause(5)) {
    }
    support::serveRanges(1000000)(exchange);
  });
  Pipeline pipeline(source(server.url("/film")) + "startup-wait=0 ! fakesink name=sink");
  pipeline.set(GST_STATE_PAUSED);
  goOn = true;
  ASSERT_TRUE(pipeline.waitFor(GST_MESSAGE_ASYNC_DONE)) << pipeline.error();
  GstQuery* query = gst_query_new_seeking(GST_FORMAT_BYTES);
  gboolean seekable = FALSE;
  gint64 end = -1;
  ASSERT_TRUE(gst_element_query(pipeline.inside("source"), query));
  gst_query_parse_seeking(query, nullptr, &seekable, nullptr, &end);
  gst_query_unref(query);
  EXPECT_TRUE(seekable);
  EXPECT_EQ(end, 1000000);
}

TEST(FluviaSrc, AnswersHowMuchIsBuffered) {
  FaultServer server;
  server.on("/film", support::stallAfter(5000000, 600000));
  Taken taken;
  Pipeline pipeline(source(server.url("/film")) + "! fakesink name=sink");
  taken.watch(pipeline);
  pipeline.set(GST_STATE_PAUSED);
  ASSERT_TRUE(pipeline.waitFor(GST_MESSAGE_ASYNC_DONE)) << pipeline.error();
  const auto held = [&] {
    GstQuery* query = gst_query_new_buffering(GST_FORMAT_BYTES);
    gint64 from = 0;
    gint64 to = 0;
    if (gst_element_query(pipeline.inside("source"), query)) {
      gst_query_parse_buffering_range(query, nullptr, &from, &to, nullptr);
    }
    gst_query_unref(query);
    return to - from;
  };
  EXPECT_TRUE(support::eventually([&] { return held() > 300000; })) << held();
}

TEST(FluviaSrc, BufferingMessagesEndAtAHundred) {
  std::atomic<bool> goOn{false};
  FaultServer server;
  server.on("/film", [&goOn](support::Exchange& exchange) {
    exchange.send("HTTP/1.1 200 OK\r\nContent-Length: 1500000\r\n\r\n");
    exchange.sendPattern(0, 30000);
    while (!goOn && exchange.pause(5)) {
    }
    for (long long at = 30000; at < 1500000; at += 30000) {
      if (!exchange.sendPattern(at, 30000) || !exchange.pause(5)) return;
    }
  });
  Pipeline pipeline(source(server.url("/film")) +
                    "buffering-messages=true ! fakesink name=sink sync=false");
  pipeline.set(GST_STATE_PAUSED);
  int last = pipeline.nextBuffering();
  ASSERT_GE(last, 0);
  EXPECT_LT(last, 100);
  goOn = true;
  int next = 0;
  while (last != 100 && (next = pipeline.nextBuffering()) >= 0) {
    EXPECT_GT(next, last);
    last = next;
  }
  EXPECT_EQ(last, 100);
}

// Plays as applications do that obey buffering messages: paused below 100. Returns how often it was
// paused.
int pausesOf(Pipeline* pipeline) {
  constexpr GstMessageType kEnds = static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR);
  int pauses = 0;
  bool paused = false;
  pipeline->set(GST_STATE_PLAYING);
  GstBus* bus = gst_element_get_bus(pipeline->element());
  for (bool over = false; !over;) {
    GstMessage* message = gst_bus_timed_pop_filtered(
        bus, 60 * GST_SECOND, static_cast<GstMessageType>(GST_MESSAGE_BUFFERING | kEnds));
    over = message == nullptr || (GST_MESSAGE_TYPE(message) & kEnds) != 0;
    if (!over) {
      gint percent = 0;
      gst_message_parse_buffering(message, &percent);
      if (!paused && percent < 100) ++pauses;
      paused = percent < 100;
      pipeline->set(paused ? GST_STATE_PAUSED : GST_STATE_PLAYING);
    }
    EXPECT_TRUE(message != nullptr && GST_MESSAGE_TYPE(message) != GST_MESSAGE_ERROR);
    if (message != nullptr) gst_message_unref(message);
  }
  gst_object_unref(bus);
  return pauses;
}

// At a stream's end its buffer stays low.
TEST(FluviaSrc, BufferingOfAStreamWithoutALengthEndsWithIt) {
  FaultServer server;
  server.on("/live", support::serveChunked(3000000));
  Taken taken;
  Pipeline pipeline(source(server.url("/live")) +
                    "buffering-messages=true blocksize=16384 ! identity sleep-time=10000 ! "
                    "fakesink name=sink sync=false");
  taken.watch(pipeline);
  EXPECT_LE(pausesOf(&pipeline), 1) << "at most at the beginning";
  EXPECT_EQ(taken.bytes, 3000000);
  EXPECT_EQ(taken.wrong, 0);
}

TEST(FluviaSrc, SaysNothingOfBufferingUnasked) {
  FaultServer server;
  server.on("/film", support::drip(600000, 20000, 10));
  Pipeline pipeline(source(server.url("/film")) + "! fakesink name=sink sync=false");
  pipeline.set(GST_STATE_PLAYING);
  ASSERT_TRUE(
      pipeline.waitFor(static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_BUFFERING)));
  GstBus* bus = gst_element_get_bus(pipeline.element());
  GstMessage* message = gst_bus_pop_filtered(bus, GST_MESSAGE_BUFFERING);
  EXPECT_EQ(message, nullptr);
  gst_object_unref(bus);
}

}  // namespace
