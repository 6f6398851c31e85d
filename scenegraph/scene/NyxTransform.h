#pragma once
// A group that places its children in the parent's frame through a 4 x 4
// matrix. Animation nodes derive from it and rebuild the matrix from a value.

#include "AmxTransform3.h"
#include "NyxGroup.h"

class NyxTransform : public NyxGroup {
public:
    static constexpr std::uint32_t Type() { return 0x30003; }

    explicit NyxTransform(NyxScene* scene);
    // Keeps the group's default name: models built this way were always
    // named so.
    NyxTransform(NyxScene* scene, AmxTransform3f const& matrix);

    bool save(NyxObjectIO& stream) const override;
    void accept(NyxNodeVisitor& visitor) override;
    void recalcBSphere() override;
    using NyxGroup::load;
    bool load(NyxNativeIO& io) override;

    void setTransMatrix(AmxTransform3f const& matrix);
    AmxTransform3f const& getTransMatrix() const { return matrix_; }

protected:
    // The matrix part of the record, between node part and children.
    void saveMatrix(NyxObjectIO& stream) const;
    bool loadMatrix(NyxNativeIO& io);

    AmxTransform3f matrix_;
};
