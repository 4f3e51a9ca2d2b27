// Walking the parser's record tree: the children of an element and the attributes of one, in
// document order.
#pragma once

#include <cstdint>

#include "engine/feed/feed_model.h"
#include "engine/xml/RecordTree.h"

namespace engine {

// The child elements of one element in document order, as many as its child count says: the
// record after the last child's subtree may already belong to an ancestor.
class ChildIterator {
  public:
    ChildIterator(const RecordTree& tree, uint32_t parent)
        : tree_(tree),
          left_(tree.ChildCount(parent)),
          at_(left_ > 0 ? tree.FirstChild(parent) : 0) {}
    explicit operator bool() const { return at_ != 0 && left_ > 0; }
    uint32_t operator*() const { return at_; }
    ChildIterator& operator++() {
        if (--left_ > 0) at_ = tree_.NextSibling(at_);
        return *this;
    }

  private:
    const RecordTree& tree_;
    int32_t left_;
    uint32_t at_;
};

// The attribute records of one element, which follow its element record in order: the run
// ends at the first record of another kind.
class AttributeIterator {
  public:
    AttributeIterator(const RecordTree& tree, uint32_t element)
        : tree_(tree), left_(UINT32_MAX), at_(element + tree.Length(element)) {
        Check();
    }
    explicit operator bool() const { return left_ > 0; }
    uint32_t operator*() const { return at_; }
    AttributeIterator& operator++() {
        --left_;
        at_ += tree_.Length(at_);
        Check();
        return *this;
    }

  private:
    void Check() {
        if (left_ > 0 && (at_ + RecordTree::kHeaderSize > tree_.Size() ||
                          tree_.Kind(at_) != RecordTree::kAttributeKind))
            left_ = 0;
    }
    const RecordTree& tree_;
    uint32_t left_;
    uint32_t at_;
};

// Keeps for the writer the declaration that bound a name read from the tree, when an element
// below the root made it: the root's own declarations, whose records come before the root's,
// are the model's already.
inline int32_t KeepScopedDeclaration(FeedModel& model, const RecordTree& tree, uint32_t record) {
    if (record <= tree.Root()) return 0;
    return model.DeclareScoped(tree.NamespacePrefix(record), tree.NamespaceURI(record));
}

}  // namespace engine
