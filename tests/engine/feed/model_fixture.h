// A feed model with its XML document object, for the tests that read documents into it and
// look at what the model holds or writes.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "engine/feed/feed_model.h"
#include "engine/xml/XmlDocument.h"

namespace engine {

class ModelFixture : public ::testing::Test {
  protected:
    explicit ModelFixture(unsigned ansiCodePage = 1252) : xml(ansiCodePage) {}

    // A path's value; the read must succeed.
    std::string Path(std::string_view path) {
        int32_t code = 0;
        std::string v(model.GetProperty(path, code));
        EXPECT_EQ(code, 0) << path << ": " << errorText;
        return v;
    }
    // The document the model produces now; the production must succeed.
    std::string Written() {
        model.SetChanged(true);
        int32_t code = 0;
        std::string text = model.ReadFeedDocument(code);
        EXPECT_EQ(code, 0) << errorText;
        return text;
    }

    std::string errorText;
    FeedModel model{&errorText};
    XmlDocument xml;
};

}  // namespace engine
