-- What this device has sent to the study server: per survey, the hash of the document the
-- server took, so a survey changed since is sent again.
CREATE TABLE IF NOT EXISTS survey_uploads (
    uuid TEXT PRIMARY KEY NOT NULL,
    content_hash TEXT NOT NULL,
    sent_at INTEGER NOT NULL
);
INSERT OR REPLACE INTO settings (setting_key, setting_value) VALUES ('version', '4');
