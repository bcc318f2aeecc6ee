ardour {
	["type"]    = "dsp",
	name        = "Vorn Tap",
	category    = "Utility",
	license     = "MIT",
	author      = "VornSynth tests",
	description = [[Passes audio through and, while word 2 of its shared memory is 1, records channel 1 with the
session's transport sample and rolling state of each block. The session script reads it back.]]
}

-- Shared memory, in 32-bit words:
--   [0] blocks recorded   [1] samples recorded   [2] record switch (1 = on)   [3] unused
--   [4 .. 4 + MAXB * 4)   per block: transport sample, rolling, length, first sample in the audio area
--   [4 + MAXB * 4 ..)     channel 1's audio, float
local MAXB = 12000
local CAP = 48000 * 50

function dsp_ioconfig () return { { audio_in = 2, audio_out = 2 } } end

function dsp_init (rate)
	self:shmem ():allocate (4 + MAXB * 4 + CAP)
	self:shmem ():clear ()
end

function dsp_run (ins, outs, n_samples)
	for c = 1, #outs do
		if not ins[c]:sameinstance (outs[c]) then ARDOUR.DSP.copy_vector (outs[c], ins[c], n_samples) end
	end
	local shm = self:shmem ()
	local hdr = shm:to_int (0):array ()
	if hdr[3] ~= 1 then return end
	local nb, ns = hdr[1], hdr[2]
	if nb >= MAXB or ns + n_samples > CAP then return end
	local meta = shm:to_int (4 + nb * 4):array ()
	meta[1] = Session:transport_sample ()
	meta[2] = Session:transport_rolling () and 1 or 0
	meta[3] = n_samples
	meta[4] = ns
	ARDOUR.DSP.copy_vector (shm:to_float (4 + MAXB * 4 + ns), ins[1], n_samples)
	hdr[1] = nb + 1
	hdr[2] = ns + n_samples
end
