// The owner-managed component base: a component created with an owner is destroyed by that
// owner, after the components it owns itself.
#pragma once

#include <string>
#include <vector>

namespace ui {

class TObject {
  public:
    virtual ~TObject() = default;
};

class TComponent : public TObject {
  public:
    explicit TComponent(TComponent* AOwner);
    ~TComponent() override;
    TComponent(const TComponent&) = delete;
    TComponent& operator=(const TComponent&) = delete;

    TComponent* Owner() const { return owner_; }
    int ComponentCount() const { return static_cast<int>(components_.size()); }
    // The owned component at `Index` (0-based), null outside the list.
    TComponent* Components(int Index) const;

    const std::string& Name() const { return name_; }
    void SetName(const std::string& Name) { name_ = Name; }

    // Takes over (or gives up) ownership of `AComponent`, moving it from its former owner.
    void InsertComponent(TComponent* AComponent);
    void RemoveComponent(TComponent* AComponent);

    // Destroys every owned component, the most recently inserted first.
    void DestroyComponents();

  private:
    TComponent* owner_ = nullptr;
    std::vector<TComponent*> components_;
    std::string name_;
};

}  // namespace ui
