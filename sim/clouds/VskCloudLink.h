#pragma once
// What a thermal holds of its cloud: the cloud node and the transform that
// places it, kept alive by the thermal as well as by the scene. The
// visibility the thermal fades goes on to the cloud when the thermal marks
// it dirty. (The node cannot be the thermal's cloud itself: both are
// counted objects with a count of their own.)

#include "KbxRef.h"
#include "NyxTransform.h"
#include "VskCloud.h"
#include "VskThermalCloud.h"

class VskCloudLink : public VskThermalCloud {
public:
    VskCloudLink(VskCloud* cloud, NyxTransform* transform) : cloud_(cloud), transform_(transform) {
        visibility_ = cloud->visibility_;
    }

    void setDirty(bool dirty) override {
        cloud_->visibility_ = visibility_;
        cloud_->setDirty(dirty);
    }

    KbxRef<VskCloud> cloud_;
    KbxRef<NyxTransform> transform_;
};
