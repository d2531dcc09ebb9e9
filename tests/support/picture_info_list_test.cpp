#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "support/process_state.h"

namespace pn {
namespace {

// The list against a plain map of first lines, over enough paths to grow its table many times,
// with paths that are prefixes of each other and paths met again.
TEST(PictureInfoList, FindsTheFirstLineOfEachPathAsAMapWould) {
  PictureInfoList list;
  std::map<std::string, std::size_t> first;
  std::vector<std::string> added;
  const auto add = [&](const std::string& path, const std::string& summary) {
    const std::string line = path + "\t" + summary;
    list.Add(line, path.size());
    first.try_emplace(path, added.size());
    added.push_back(line);
  };
  for (int i = 0; i < 5000; ++i) {
    const std::string path = "/p/" + std::to_string(i % 3000) + ".jpg";
    add(path, "File Name: " + std::to_string(i));
    if (i % 7 == 0) {
      add(path + ".jpg", "a longer name");
    }
  }
  add("", "");                                // a line of nothing
  add("/big.jpg", std::string(200000, 'x'));  // longer than a block
  add("/after.jpg", "after the big one");

  ASSERT_EQ(list.size(), added.size());
  for (std::size_t i = 0; i < added.size(); ++i) {
    ASSERT_EQ(list[i], added[i]) << i;
  }
  for (const auto& [path, index] : first) {
    EXPECT_EQ(list.FirstLineOf(path), index) << path;
  }
  EXPECT_EQ(list.FirstLineOf("/p/3000.jpg"), std::string::npos);
  EXPECT_EQ(list.FirstLineOf("/p/1"), std::string::npos);  // a prefix of a path is none
  EXPECT_EQ(list.back(), "/after.jpg\tafter the big one");
}

TEST(PictureInfoList, AnEmptyListFindsNothing) {
  const PictureInfoList list;
  EXPECT_TRUE(list.empty());
  EXPECT_EQ(list.FirstLineOf(""), std::string::npos);
  EXPECT_EQ(list.FirstLineOf("/a.jpg"), std::string::npos);
}

}  // namespace
}  // namespace pn
