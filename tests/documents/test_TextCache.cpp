/*
 * Checks the on-disk cache of extracted text, an SQLite database in a folder of its own. Text is
 * stored and looked up under a key of device, inode, size and change time; the tests make these
 * keys up, so no documents are needed. Several tests close the cache and open it again, to see
 * what the database kept or to damage it in between.
 */
#include "documents/TextCache.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <random>
#include <thread>
#include <vector>

#include "support/TempTree.h"

namespace trawler::documents {
namespace {

TTextKey Key(ino_t inode, std::uint64_t size = 1000, std::int64_t sec = 1700000000, std::int64_t nsec = 5) {
  TTextKey key;
  key.Device = 0x10302;
  key.Inode = inode;
  key.Size = size;
  key.ChangeSec = sec;
  key.ChangeNsec = nsec;
  return key;
}

// Text that does not compress, so that its stored size is about its length.
std::string Noise(std::size_t bytes, unsigned seed) {
  // The same seed gives the same bytes, so a test can make an entry's text again for comparison
  // instead of keeping it.
  std::mt19937 random(seed);
  std::string text(bytes, '\0');
  for (char& c : text) c = static_cast<char>(random());
  return text;
}

class TextCacheTest : public ::testing::Test {
 protected:
  std::string Dir() const { return FTree.Path("cache"); }
  // Must be the name the cache itself uses, as two tests change this file behind its back.
  std::string Database() const { return Dir() + "/document-text.sqlite"; }
  test::TempTree FTree;
};

TEST_F(TextCacheTest, GivesBackTextOnlyForTheSameUnchangedFile) {
  auto cache = TTextCache::Open(Dir());
  ASSERT_TRUE(cache);
  struct stat st {};
  ASSERT_EQ(::stat(Dir().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u) << "the folder is the user's alone";

  const std::string text = "見積書\n合計 12,000 円\n";
  cache->Store(Key(7), text);
  cache->Store(Key(8), "");
  std::string found;
  EXPECT_TRUE(cache->Lookup(Key(7), found));
  EXPECT_EQ(found, text);
  EXPECT_TRUE(cache->Lookup(Key(8), found)) << "a document without text is worth remembering too";
  EXPECT_EQ(found, "");

  TTextKey otherDevice = Key(7);
  otherDevice.Device = 0x10303;
  const struct {
    const char* Name;
    TTextKey Key;
  } misses[] = {
      {"another inode", Key(9)},
      {"another device", otherDevice},
      {"another size", Key(7, 1001)},
      {"changed a second later", Key(7, 1000, 1700000001)},
      {"changed a nanosecond later", Key(7, 1000, 1700000000, 6)},
  };
  for (const auto& miss : misses) {
    // A miss has to clear the string, so that old content cannot pass for a result.
    found = "left over";
    EXPECT_FALSE(cache->Lookup(miss.Key, found)) << miss.Name;
    EXPECT_EQ(found, "") << miss.Name;
  }

  // The changed file's new text takes the old one's place.
  cache->Store(Key(7, 1001), "新しい\n");
  // Device and inode name the file, size and change time its state, so storing a new state
  // overwrites the entry of the old one.
  EXPECT_FALSE(cache->Lookup(Key(7), found));
  EXPECT_TRUE(cache->Lookup(Key(7, 1001), found));
  EXPECT_EQ(found, "新しい\n");

  // And a program that opens the cache later finds it all.
  cache.reset();
  auto again = TTextCache::Open(Dir());
  ASSERT_TRUE(again);
  EXPECT_TRUE(again->Lookup(Key(7, 1001), found));
  EXPECT_EQ(found, "新しい\n");
}

TEST_F(TextCacheTest, DropsTheOldestToStayWithinItsBound) {
  constexpr std::uint64_t kMax = 64 * 1024;
  auto cache = TTextCache::Open(Dir(), kMax);
  ASSERT_TRUE(cache);
  constexpr int kEntries = 100;  // some 400 KB stored in all
  for (int i = 0; i < kEntries; ++i) {
    cache->Store(Key(100 + i), Noise(4000, i));
    // The cache may run over its bound before it trims. The allowance is an eighth of the bound
    // plus about one entry: 65536 + 8192 + 4100 = 77828 bytes.
    ASSERT_LE(cache->StoredBytes(), kMax + kMax / 8 + 4100) << "after " << i;
  }
  std::string found;
  EXPECT_FALSE(cache->Lookup(Key(100), found)) << "the oldest went first";
  EXPECT_TRUE(cache->Lookup(Key(100 + kEntries - 1), found));
  EXPECT_EQ(found, Noise(4000, kEntries - 1));

  // A text as large as most of the cache is not kept at all.
  cache->Store(Key(1), Noise(kMax / 2, 1));
  // Half the bound, 32768 bytes, is already too much.
  EXPECT_FALSE(cache->Lookup(Key(1), found));

  // Opened again with a smaller bound, it shrinks at once.
  cache.reset();
  cache = TTextCache::Open(Dir(), 16 * 1024);
  ASSERT_TRUE(cache);
  // Checked before anything is stored, so the trimming has to happen in Open. About four entries
  // of 4000 bytes fit into 16384.
  EXPECT_LE(cache->StoredBytes(), 16u * 1024);
  EXPECT_TRUE(cache->Lookup(Key(100 + kEntries - 1), found)) << "the newest stays";
}

TEST_F(TextCacheTest, ADamagedDatabaseIsMadeAfreshSilently) {
  const struct {
    const char* Name;
    // SQLite's header takes the first 100 bytes. Garbage from 0 spoils it, so the file is no
    // longer recognised as a database; from 100 on the header is intact and the damage shows when
    // pages are read.
    std::size_t Offset;  // garbage from here to the end of the file
  } damages[] = {
      {"garbage over the whole file", 0},
      {"garbage after the header", 100},
  };
  for (const auto& damage : damages) {
    {
      // The inner scope closes the cache, so no open connection is left when its file is
      // overwritten.
      auto cache = TTextCache::Open(Dir());
      ASSERT_TRUE(cache) << damage.Name;
      for (int i = 0; i < 50; ++i) cache->Store(Key(i), "text " + std::to_string(i));
    }
    std::string bytes = test::Slurp(Database());
    ASSERT_GT(bytes.size(), damage.Offset) << damage.Name;
    for (std::size_t i = damage.Offset; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 131 + 7);
    test::Put(Database(), bytes);

    auto cache = TTextCache::Open(Dir());
    ASSERT_TRUE(cache) << damage.Name;
    std::string found;
    EXPECT_FALSE(cache->Lookup(Key(3), found)) << damage.Name;
    cache->Store(Key(3), "again");
    EXPECT_TRUE(cache->Lookup(Key(3), found)) << damage.Name;
    EXPECT_EQ(found, "again") << damage.Name;
  }
}

TEST_F(TextCacheTest, ADamagedEntryIsAMissNeverWrongText) {
  {
    auto cache = TTextCache::Open(Dir());
    ASSERT_TRUE(cache);
    cache->Store(Key(1), std::string(10000, 'a'));
  }
  // Flip one byte inside the stored (compressed) text.
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(Database().c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db,
                         "UPDATE document_text SET text = substr(text, 1, length(text) - 6) ||"
                         " (CASE WHEN substr(text, -5, 1) = X'00' THEN X'01' ELSE X'00' END) || substr(text, -4)",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(db);

  auto cache = TTextCache::Open(Dir());
  ASSERT_TRUE(cache);
  std::string found;
  EXPECT_FALSE(cache->Lookup(Key(1), found));
  EXPECT_EQ(found, "");
  // It was the only entry, so the total falls back to zero.
  EXPECT_EQ(cache->StoredBytes(), 0u) << "the damaged entry is forgotten";
}

// Two programs searching at once are two connections to one database; each
// has worker threads that store and look up at the same time.
TEST_F(TextCacheTest, TwoConnectionsWriteAtOnce) {
  auto first = TTextCache::Open(Dir());
  auto second = TTextCache::Open(Dir());
  ASSERT_TRUE(first && second);
  constexpr int kThreads = 4;
  constexpr int kPerThread = 150;
  std::vector<std::thread> threads;
  for (int t = 0; t < 2 * kThreads; ++t) {
    TTextCache& cache = t % 2 ? *second : *first;
    threads.emplace_back([&cache, t] {
      std::string found;
      for (int i = 0; i < kPerThread; ++i) {
        // Thread t takes the 150 inodes from t * 150 on, so no two threads store the same key and
        // the eight together cover 0 to 1199.
        const ino_t inode = static_cast<ino_t>(t * kPerThread + i);
        cache.Store(Key(inode), "text of " + std::to_string(inode));
        // May hit or miss depending on how far the other threads are, so the result is ignored;
        // what counts is reading while others write.
        cache.Lookup(Key(inode / 2), found);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();

  // A fresh connection shows what reached the database, whatever the two writers may hold in
  // memory.
  auto third = TTextCache::Open(Dir());
  ASSERT_TRUE(third);
  int found = 0;
  std::string text;
  for (int inode = 0; inode < 2 * kThreads * kPerThread; ++inode)
    found += third->Lookup(Key(static_cast<ino_t>(inode)), text) && text == "text of " + std::to_string(inode);
  EXPECT_EQ(found, 2 * kThreads * kPerThread);
}

TEST_F(TextCacheTest, ACacheThatCannotBeMadeIsNone) {
  test::Put(FTree.Path("file"), "x");
  // First a file stands where the folder should be, then the folder would have to lie below a
  // file. Open answers both with an empty result.
  EXPECT_FALSE(TTextCache::Open(FTree.Path("file")));
  EXPECT_FALSE(TTextCache::Open(FTree.Path("file/cache")));
}

}  // namespace
}  // namespace trawler::documents
