#pragma once

// Single flight with one follow-up: a reload asked for while one runs runs once after it, however
// often it was asked for.
class ReloadGate
{
public:
    // True when the reload may start now; otherwise it is remembered.
    bool request()
    {
        if (_running) {
            _pending = true;
            return false;
        }
        _running = true;
        return true;
    }
    // The running reload ended: true when the remembered one starts now.
    bool finish()
    {
        _running = false;
        if (!_pending) {
            return false;
        }
        _pending = false;
        _running = true;
        return true;
    }
    // Forgets a remembered reload (the caller starts a fresh one itself).
    void dropPending() { _pending = false; }
    bool running() const { return _running; }
    bool pending() const { return _pending; }

private:
    bool _running = false;
    bool _pending = false;
};
