-- Indexes for the lookups the screens make on every survey they open.
CREATE INDEX IF NOT EXISTS people_surveyID ON people (surveyID);
CREATE INDEX IF NOT EXISTS questions_surveyID ON questions (surveyID);
CREATE INDEX IF NOT EXISTS responses_peopleID ON peopleResponseHeadings (peopleID);
CREATE INDEX IF NOT EXISTS responses_headingID ON peopleResponseHeadings (headingID);
CREATE INDEX IF NOT EXISTS custom_headings_setID ON custom_headings (question_setID);
CREATE INDEX IF NOT EXISTS prompts_setID ON prompts (question_setID);
CREATE INDEX IF NOT EXISTS question_set_name ON question_set (surveyName);
INSERT OR REPLACE INTO settings (setting_key, setting_value) VALUES ('version', '2');
