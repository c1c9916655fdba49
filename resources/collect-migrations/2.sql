-- An upload in one statement: the token's device, the question set check, and the survey with
-- its new revision, so that a device's upload is one round trip to the database and one
-- transaction. Refusals write nothing and answer with their outcome:
--   unknown (no device has the token), revoked, set (the study does not take the question set),
--   other-device (another device uploaded this survey); else stored or unchanged, with the
--   survey's current revision.
CREATE FUNCTION collect_upload(p_token_hash text, p_uuid uuid, p_question_set text, p_hash text,
                               p_document text, OUT outcome text, OUT revision integer,
                               OUT study text)
LANGUAGE plpgsql AS $$
DECLARE
    v_device bigint;
    v_study bigint;
    v_revoked boolean;
    v_owner bigint;
    v_hash text;
BEGIN
    SELECT d.id, d.study_id, s.name, d.revoked_at IS NOT NULL
      INTO v_device, v_study, study, v_revoked
      FROM device d JOIN study s ON s.id = d.study_id
     WHERE d.token_hash = p_token_hash;
    IF NOT FOUND THEN
        outcome := 'unknown';
        RETURN;
    END IF;
    IF v_revoked THEN
        outcome := 'revoked';
        RETURN;
    END IF;
    IF NOT EXISTS (SELECT 1 FROM study_question_set q
                    WHERE q.study_id = v_study AND q.name = p_question_set) THEN
        outcome := 'set';
        RETURN;
    END IF;

    -- A new survey is made with its first revision at once.
    INSERT INTO survey (uuid, study_id, device_id, question_set, current_revision, current_hash)
    VALUES (p_uuid, v_study, v_device, p_question_set, 1, p_hash)
    ON CONFLICT (uuid) DO NOTHING;
    IF FOUND THEN
        INSERT INTO survey_revision (uuid, revision, content_hash, document)
        VALUES (p_uuid, 1, p_hash, p_document);
        UPDATE device SET last_upload_at = now() WHERE id = v_device;
        outcome := 'stored';
        revision := 1;
        RETURN;
    END IF;

    -- A known survey is locked as it stands: two uploads of one survey wait on each other.
    SELECT s.device_id, s.current_revision, s.current_hash INTO v_owner, revision, v_hash
      FROM survey s WHERE s.uuid = p_uuid FOR UPDATE;
    IF v_owner <> v_device THEN
        outcome := 'other-device';
        revision := NULL;
        RETURN;
    END IF;
    IF v_hash IS NOT DISTINCT FROM p_hash THEN
        outcome := 'unchanged';
        RETURN;
    END IF;
    revision := revision + 1;
    INSERT INTO survey_revision (uuid, revision, content_hash, document)
    VALUES (p_uuid, revision, p_hash, p_document);
    UPDATE survey SET current_revision = revision, current_hash = p_hash,
                      question_set = p_question_set, last_received_at = now()
     WHERE uuid = p_uuid;
    UPDATE device SET last_upload_at = now() WHERE id = v_device;
    outcome := 'stored';
END
$$;
