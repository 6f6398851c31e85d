#pragma once
// The capture of the voice radio as the push-to-talk controls (keys and
// joystick buttons) see it.

class VskPushToTalk {
public:
    virtual ~VskPushToTalk();
    virtual bool capturing() const = 0;
    virtual void startCapture() = 0;
    virtual void stopCapture() = 0;
};
