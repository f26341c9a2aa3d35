// The way from a node's signal to a desktop model. A model's handlers run
// on whatever thread fired the signal (a network, JSON-RPC or miner thread)
// and may still be running when the model, on the GUI thread, disconnects
// them: signals2 does not wait for a call in progress. So the handlers reach
// the model only through its gate, which they hold a reference to:
//
//   auto gate = std::make_shared<HandlerGate<ClientModel>>(this);
//   signal.connect([gate](int n) { gate->Call([n](ClientModel* m) { ... }); });
//   ...
//   connection.disconnect(); gate->Close();   // in the model's destructor
//
// Close waits for a call in progress and turns every later one away, so no
// handler touches the model once Close has returned. A call must only queue
// work (QMetaObject::invokeMethod with Qt::QueuedConnection): it holds the
// gate's mutex, and Close on the GUI thread waits for it.
#ifndef LUMORA_GUI_HANDLERGATE_H
#define LUMORA_GUI_HANDLERGATE_H

#include <mutex>

template <typename Model>
class HandlerGate
{
public:
    explicit HandlerGate(Model* pModelIn) : pModel(pModelIn) {}
    HandlerGate(const HandlerGate&) = delete;
    HandlerGate& operator=(const HandlerGate&) = delete;

    // Runs fn(model) unless the gate is closed. Any thread.
    template <typename Fn>
    void Call(Fn&& fn)
    {
        std::lock_guard<std::mutex> lock(mutexModel);
        if (pModel != nullptr)
            fn(pModel);
    }

    // Waits for a call in progress; afterwards Call does nothing. Any thread.
    void Close()
    {
        std::lock_guard<std::mutex> lock(mutexModel);
        pModel = nullptr;
    }

private:
    std::mutex mutexModel;
    Model* pModel;
};

#endif // LUMORA_GUI_HANDLERGATE_H
