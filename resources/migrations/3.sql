-- Survey identity: a UUID for every survey (those stored before this script get one now), the
-- time a survey was completed, and an id of this device, made once. A UUID here is version 4
-- (random), lower-case hex in the 8-4-4-4-12 form; each randomblob() call is made per row.
ALTER TABLE surveys ADD COLUMN uuid TEXT;
ALTER TABLE surveys ADD COLUMN completed_at INTEGER;
UPDATE surveys SET uuid =
    lower(hex(randomblob(4))) || '-' || lower(hex(randomblob(2))) || '-4' ||
    substr(lower(hex(randomblob(2))), 2) || '-' || substr('89ab', 1 + (random() & 3), 1) ||
    substr(lower(hex(randomblob(2))), 2) || '-' || lower(hex(randomblob(6)))
    WHERE uuid IS NULL;
CREATE UNIQUE INDEX IF NOT EXISTS surveys_uuid ON surveys (uuid);
INSERT OR IGNORE INTO settings (setting_key, setting_value) VALUES ('device_id',
    lower(hex(randomblob(4))) || '-' || lower(hex(randomblob(2))) || '-4' ||
    substr(lower(hex(randomblob(2))), 2) || '-' || substr('89ab', 1 + (random() & 3), 1) ||
    substr(lower(hex(randomblob(2))), 2) || '-' || lower(hex(randomblob(6))));
INSERT OR REPLACE INTO settings (setting_key, setting_value) VALUES ('version', '3');
