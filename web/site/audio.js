// The AudioWorklet that plays the machine's sound: mono samples from the ring
// the worker fills (counts [written, read, underruns, playing], then the samples), on
// every output channel, counting an underrun for every block it found short
// while a run plays (counts[3] set by the page). It reports what it played (sum of squares, samples,
// underruns) to the page once a second.
'use strict';

class KorvanSound extends AudioWorkletProcessor {
  constructor(options) {
    super();
    this.counts = new Int32Array(options.processorOptions.ring, 0, 4);
    this.data = new Float32Array(options.processorOptions.ring, 16);
    this.squares = 0;
    this.played = 0;
    this.started = false;
    this.sinceReport = 0;
  }

  process(inputs, outputs) {
    const output = outputs[0];
    const frames = output[0].length;
    const written = Atomics.load(this.counts, 0);
    let read = Atomics.load(this.counts, 1);
    const available = (written - read) | 0;
    const n = Math.min(frames, available);
    for (let i = 0; i < n; ++i) {
      const sample = this.data[(read + i) % this.data.length];
      for (const channel of output) channel[i] = sample;
      this.squares += sample * sample;
    }
    // Nothing to play once playing began: an underrun, heard as silence.
    if (n < frames && this.started && Atomics.load(this.counts, 3) !== 0) Atomics.add(this.counts, 2, 1);
    if (n > 0) this.started = true;
    read += n;
    this.played += n;
    Atomics.store(this.counts, 1, read);
    this.sinceReport += frames;
    if (this.sinceReport >= sampleRate) {
      this.sinceReport = 0;
      this.port.postMessage({squares: this.squares, played: this.played, underruns: Atomics.load(this.counts, 2)});
    }
    return true;
  }
}

registerProcessor('korvan-sound', KorvanSound);
