/*
 * Runs the live-tracking client behind the abstract service, so a flight holds only the interface
 * and gets its instance from makeTrackingService(). Calls pass straight through to the client,
 * apart from the thread's lifetime: start() records in started_ whether the client really started,
 * and stop() joins only then.
 */
#include "flight/VskTrackingService.h"

#include "VskTrackingSetup.h"
#include "VskVPosClient.h"

VskTrackingService::~VskTrackingService() = default;

namespace {

class VPosService : public VskTrackingService {
public:
    // Joins the client's thread before client_ is destroyed.
    ~VPosService() override { stop(); }
    bool configure(VskSituation const& situation, VskOptions const& options) override {
        return Vsk::configureTracking(client_, situation, options);
    }
    void setDataDelay(int seconds) override { client_.setDataDelay(seconds); }
    double serverTime() const override { return client_.getServerTime(); }
    bool liveTracking(int& delay) const override {
        if (!client_.isLiveTracking()) return false;
        delay = client_.getDataDelay();
        return true;
    }
    float banners(std::vector<KbxRef<NyxImage>>& images) const override { return client_.copyBanners(images); }
    void addAircraft(VskTrackingAircraft* aircraft) override { client_.addAircraft(aircraft); }
    bool start() override { return started_ = client_.start(); }
    void stop() override {
        // Makes a second stop, or one after a failed start, do nothing.
        if (!started_) return;
        client_.stop();
        client_.join();
        started_ = false;
    }

private:
    VskVPosClient client_;
    bool started_ = false;
};

}  // namespace

std::unique_ptr<VskTrackingService> makeTrackingService() { return std::make_unique<VPosService>(); }
