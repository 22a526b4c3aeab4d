/*
 * Runs audio through an ordered list of owned stages, each working in place on what the previous
 * one left in the buffer. Notes, frequency and resets go to every stage in the same order. The
 * chain remembers the last prepared rate and block size, so a stage added later is prepared with
 * them before it joins the list.
 */
#include "engine/SignalChain.h"

SignalChain::~SignalChain()
{
    // Later stages may hold pointers into earlier ones, so they go first.
    while (! nodes.isEmpty())
        nodes.removeLast();
}

void SignalChain::prepare (double newSampleRate, int newBlockSize)
{
    sampleRate = newSampleRate;
    blockSize = newBlockSize;
    for (auto* node : nodes)
        node->prepare (sampleRate, blockSize);
}

void SignalChain::process (float* buffer, int numSamples) noexcept
{
    for (auto* node : nodes)
        node->process (buffer, numSamples);
}

void SignalChain::processStereo (float* left, float* right, int numSamples) noexcept
{
    for (auto* node : nodes)
        node->processStereo (left, right, numSamples);
}

void SignalChain::reset() noexcept
{
    for (auto* node : nodes)
        node->reset();
}

void SignalChain::addNode (std::unique_ptr<SignalNode> node)
{
    if (node == nullptr)
        return;
    node->prepare (sampleRate, blockSize);
    nodes.add (node.release());
}

void SignalChain::insertNode (int index, std::unique_ptr<SignalNode> node)
{
    if (node == nullptr)
        return;
    node->prepare (sampleRate, blockSize);
    // An index of -1 makes the array append, so an index outside the list still places the node,
    // at the end.
    nodes.insert (isValidIndex (index) ? index : -1, node.release());
}

// Ownership passes to the caller without deleting the stage; a bad index gives null.
std::unique_ptr<SignalNode> SignalChain::removeNode (int index)
{
    if (! isValidIndex (index))
        return {};
    return std::unique_ptr<SignalNode> (nodes.removeAndReturn (index));
}

// Returns the displaced stage, or the given node itself when the index is invalid, so nothing is
// lost on refusal.
std::unique_ptr<SignalNode> SignalChain::swapNode (int index, std::unique_ptr<SignalNode> node)
{
    if (! isValidIndex (index) || node == nullptr)
        return node;

    std::unique_ptr<SignalNode> old (nodes.getUnchecked (index));
    node->prepare (sampleRate, blockSize);
    // The false stops the array deleting the old stage, which the returned pointer now owns.
    nodes.set (index, node.release(), false);
    return old;
}

void SignalChain::moveNode (int fromIndex, int toIndex)
{
    if (isValidIndex (fromIndex) && isValidIndex (toIndex))
        nodes.move (fromIndex, toIndex);
}

// With three stages, index 1 replaces the second and index 3 or -1 appends. A null node leaves the
// list as it was.
void SignalChain::setNode (int index, std::unique_ptr<SignalNode> node)
{
    if (isValidIndex (index))
        swapNode (index, std::move (node));
    else
        addNode (std::move (node));
}

SignalNode* SignalChain::getNode (int index) const noexcept
{
    return isValidIndex (index) ? nodes.getUnchecked (index) : nullptr;
}

void SignalChain::setFrequency (float hz) noexcept
{
    for (auto* node : nodes)
        node->setFrequency (hz);
}

void SignalChain::noteOn (float velocity) noexcept
{
    for (auto* node : nodes)
        node->noteOn (velocity);
}

void SignalChain::noteOff() noexcept
{
    for (auto* node : nodes)
        node->noteOff();
}
